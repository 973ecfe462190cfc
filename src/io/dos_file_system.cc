// The file system on DOS: int 21h calls, whose error numbers are the ones
// the runtime-error line shows as they come. DOS has no file without a name,
// no rename onto an existing name and, without SHARE, no locks.
#include <cstdint>
#include <string>
#include <string_view>

#include "io/dos_calls.h"
#include "io/dos_file_system.h"
#include "io/file_system.h"
#include "io/temporary_name.h"

namespace quorl {
namespace {

// One DOS read or write moves at most this much; every buffer of the
// program is smaller anyway.
constexpr std::size_t kLargestTransfer = 0xF000;
constexpr std::uint16_t kDevice = 0x80;
constexpr std::uint16_t kReadOnly = 0x01;
constexpr std::uint16_t kDirectory = 0x10;
constexpr std::size_t kNameRoom = 128;

std::uint16_t handleOf(FileHandle file) { return static_cast<std::uint16_t>(file); }

std::uint16_t chunk(std::size_t size) {
  return static_cast<std::uint16_t>(size > kLargestTransfer ? kLargestTransfer : size);
}

// A call failed through the critical-error handler ("fail" instead of
// DOS's "Abort, Retry, Fail?" prompt) gives 83; the error behind it (drive
// not ready, write protected ...) is what the sysop needs to see.
int dosError(int error) {
  return error == dos::kFailOnCriticalError ? dos::extendedError() : error;
}

// The files open, each with a hash of the full name DOS resolves its path
// to: DOS has no file identity but that name (sameFile, identity).
struct OpenName {
  FileHandle file = kNoFile;
  std::uint64_t name = 0;
};
OpenName openNames[8];

std::uint64_t nameHash(const char* full) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char* c = full; *c != '\0'; ++c)
    hash = (hash ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
  return hash;
}

bool fullName(const std::string& path, char* full) {
  return path.size() < kNameRoom && dos::trueName(path.c_str(), full) == 0;
}

bool hashOfPath(const std::string& path, std::uint64_t* hash) {
  char full[kNameRoom];
  if (!fullName(path, full)) return false;
  *hash = nameHash(full);
  return true;
}

void noteName(FileHandle file, const std::string& path) {
  for (OpenName& open : openNames) {
    if (open.file != kNoFile) continue;
    if (hashOfPath(path, &open.name)) open.file = file;
    return;
  }
}

const OpenName* openNameOf(FileHandle file) {
  for (const OpenName& open : openNames)
    if (open.file == file) return &open;
  return nullptr;
}

// The replacement of a bulletin, the one moment without one on disk; the
// process defers Ctrl-C and Ctrl-Break across it.
volatile bool replacing = false;
void (*stopDeferred)() = nullptr;
volatile bool stopPending = false;
void (*stopCheck)() = nullptr;

void checkForStop() {
  if (stopCheck != nullptr) stopCheck();
}

// The run lock held, where the Ctrl-C handler finds it.
char heldLockPath[kNameRoom];
volatile bool haveHeldLock = false;

void noteHeldLock(const std::string& path) {
  haveHeldLock = false;
  if (path.size() >= sizeof heldLockPath) return;
  for (std::size_t i = 0; i <= path.size(); ++i) heldLockPath[i] = path.c_str()[i];
  haveHeldLock = true;
}

class DosFileSystem final : public FileSystem {
 public:
  IoError openForReading(const std::string& path, FileHandle* file) override {
    std::uint16_t handle = 0;
    if (int error = dos::open(path.c_str(), 0, &handle); error != 0) return dosError(error);
    // A device (CON, NUL, AUX ...) is no caller log.
    std::uint16_t info = 0;
    if (dos::deviceInfo(handle, &info) == 0 && (info & kDevice) != 0) {
      dos::close(handle);
      return {0, IoFault::kNotRegularFile};
    }
    noteName(handle, path);
    *file = handle;
    return 0;
  }

  int read(FileHandle file, void* buffer, std::size_t size, std::size_t* got) override {
    checkForStop();
    std::uint16_t n = 0;
    if (int error = dos::read(handleOf(file), buffer, chunk(size), &n); error != 0)
      return dosError(error);
    *got = n;
    return 0;
  }

  int size(FileHandle file, std::uint64_t* bytes) override {
    std::uint32_t here = 0, end = 0, back = 0;
    if (int error = dos::seek(handleOf(file), 1, 0, &here); error != 0) return dosError(error);
    if (int error = dos::seek(handleOf(file), 2, 0, &end); error != 0) return dosError(error);
    if (int error = dos::seek(handleOf(file), 0, here, &back); error != 0) return dosError(error);
    *bytes = end;
    return 0;
  }

  int sameFile(FileHandle file, const std::string& path, bool* same) override {
    *same = false;
    std::uint64_t hash = 0;
    if (!hashOfPath(path, &hash)) return 0;  // cannot be looked up: not that file
    if (const OpenName* open = openNameOf(file)) *same = open->name == hash;
    return 0;
  }

  // About 50 ms: the tick boundary, then one whole tick of 55 ms.
  void waitForWriter() override {
    std::uint32_t start = dos::biosTicks();
    while (dos::biosTicks() == start) dos::idle();
    start = dos::biosTicks();
    while (dos::biosTicks() == start) dos::idle();
  }

  IoError createTemporary(const std::string&, FileHandle*) override {
    return {0, IoFault::kNotSupported};
  }
  int nameTemporary(FileHandle, const std::string&) override { return dos::kInvalidFunction; }

  int createExclusive(const std::string& path, FileHandle* file) override {
    std::uint16_t handle = 0;
    if (int error = dos::createNew(path.c_str(), &handle); error != 0) return dosError(error);
    noteName(handle, path);
    *file = handle;
    return 0;
  }

  // DOS has no links to follow, and no owners: every file is the user's.
  IoError openUnfollowed(const std::string& path, FileHandle* file) override {
    return openForReading(path, file);
  }
  int ownedByUser(FileHandle, bool* owned) override {
    *owned = true;
    return 0;
  }

  // DOS has no file numbers: a file is the full name DOS resolves its path
  // to, drive and all, kept as a hash.
  int identity(FileHandle file, FileIdentity* identity) override {
    const OpenName* open = openNameOf(file);
    if (open == nullptr) return dos::kInvalidHandle;
    *identity = {0, open->name};
    return 0;
  }

  // The run lock: the file made or the one a stopped run left, locked as a
  // temporary is (a lock held with SHARE or a multitasker's, else none
  // needed). A folder or a device at its name is no lock, nor a file with
  // anything in it: a run's lock is always empty, and a sysop's own file
  // at that name must not be taken, let alone removed at the end.
  int lockRun(const std::string& path, FileHandle* lock, RunLockState* state) override {
    *lock = kNoFile;
    *state = RunLockState::kBusy;
    std::uint16_t attributes = 0;
    if (dos::attributes(path.c_str(), &attributes) == 0 && (attributes & kDirectory) != 0) {
      *state = RunLockState::kFolder;
      return 0;
    }
    std::uint16_t handle = 0;
    int error = dos::createNew(path.c_str(), &handle);
    // Known to the Ctrl-C handler before the next call, where DOS looks
    // for Ctrl-C again.
    const bool made = error == 0;
    if (made) noteHeldLock(path);
    if (error == dos::kFileExists) error = dos::open(path.c_str(), 2, &handle);
    if (error != 0) return dosError(error);
    std::uint16_t info = 0;
    if (dos::deviceInfo(handle, &info) == 0 && (info & kDevice) != 0) {
      haveHeldLock = false;
      dos::close(handle);
      *state = RunLockState::kSpecialFile;
      return 0;
    }
    std::uint32_t end = 0;
    if (!made && dos::seek(handle, 2, 0, &end) == 0 && end != 0) {
      dos::close(handle);
      *state = RunLockState::kHoldsData;
      return 0;
    }
    bool locked = false;
    if (int failed = lockExclusive(handle, &locked); failed != 0 || !locked) {
      haveHeldLock = false;
      dos::close(handle);
      return failed;
    }
    noteName(handle, path);
    noteHeldLock(path);
    *lock = handle;
    *state = RunLockState::kTaken;
    return 0;
  }

  // A temporary's 8.3 name is 12 characters, a bulletin's may be fewer:
  // DOS's own lookup of the full name, which looks for no folder, says
  // whether the bulletin's path, and then the temporary's as the run will
  // give it, passes DOS's limit on a path.
  int checkPathLength(const std::string& target) override {
    char full[kNameRoom];
    if (target.size() >= kNameRoom) return dos::kPathNotFound;
    if (const int error = dos::trueName(target.c_str(), full); error != 0)
      return error == dos::kPathNotFound ? error : 0;
    const std::size_t start = fileNameStart(target);
    const std::string temporary =
        target.substr(0, start) +
        temporaryName(std::string_view(target).substr(start), std::string(kUniqueLength, '0'));
    if (temporary.size() >= kNameRoom) return dos::kPathNotFound;
    const int error = dos::trueName(temporary.c_str(), full);
    return error == dos::kPathNotFound ? error : 0;
  }

  // FILES=8, DOS's own number when CONFIG.SYS says nothing, leaves four
  // for a program whose output goes to a file or NUL.
  bool opensFewFiles() const override { return true; }

  int unlockRun(const std::string& path, FileHandle lock) override {
    int error = close(lock);
    int removed = dos::remove(path.c_str());
    haveHeldLock = false;
    return error != 0 ? error : dosError(removed);
  }

  void waitForOtherRun() override { waitForWriter(); }

  int duplicate(FileHandle file, FileHandle* copy) override {
    std::uint16_t handle = 0;
    if (int error = dos::duplicate(handleOf(file), &handle); error != 0) return dosError(error);
    *copy = handle;
    return 0;
  }

  // With SHARE (or a multitasker's own) a lock one byte far past the end;
  // without it DOS runs one program at a time, and no other run can be
  // writing the file: the lock is as good as held.
  int lockExclusive(FileHandle file, bool* locked) override {
    int error = dos::lock(handleOf(file), 0x7FFFFFFF, 1);
    *locked = error == 0 || error == dos::kInvalidFunction;
    return *locked || error == dos::kLockViolation ? 0 : dosError(error);
  }

  // Find first and find next on the pattern itself, with a transfer area
  // of the search's own: DOS keeps the search's place there, so nothing of
  // the folder is held here but the one entry found.
  int visitNames(const std::string& directory, std::string_view pattern,
                 NameVisitor& visitor) override {
    std::string search = directory;
    if (!search.empty() && search.back() != '\\' && search.back() != '/' && search.back() != ':')
      search += '\\';
    search.append(pattern);
    // 21 bytes of DOS's own, the attribute, time, date, size and the name
    // at 30, ended by a zero.
    unsigned char found[43] = {};
    dos::setTransferArea(found);
    int error = dos::findFirst(search.c_str(), 0);
    while (error == 0) {
      found[42] = 0;
      const std::string_view name(reinterpret_cast<const char*>(found + 30));
      // The visitor's calls (open, read, lock, delete) leave the transfer
      // area alone.
      if (fitsPattern(name, pattern)) visitor.visit(name);
      error = dos::findNext();
    }
    // 18: no more files; 2 when none fits the pattern.
    return error == 18 || error == dos::kFileNotFound ? 0 : dosError(error);
  }

  int write(FileHandle file, const void* bytes, std::size_t size, std::size_t* written) override {
    *written = 0;
    if (size == 0) return 0;
    checkForStop();
    std::uint16_t n = 0;
    if (int error = dos::write(handleOf(file), bytes, chunk(size), &n); error != 0)
      return dosError(error);
    *written = n;
    return 0;
  }

  int sync(FileHandle file) override { return dosError(dos::commit(handleOf(file))); }

  int close(FileHandle file) override {
    for (OpenName& open : openNames)
      if (open.file == file) open.file = kNoFile;
    return dosError(dos::close(handleOf(file)));
  }

  // DOS renames onto no existing name: the old bulletin is deleted and the
  // new one, already committed, takes its name at once. Ctrl-C waits for
  // both, so the gap is two directory updates long.
  IoError rename(const std::string& from, const std::string& to) override {
    // A read-only old bulletin is the sysop's to keep, as DOS itself keeps
    // it from being deleted (and Windows from being replaced).
    std::uint16_t attributes = 0;
    if (dos::attributes(to.c_str(), &attributes) == 0 && (attributes & kReadOnly) != 0)
      return dos::kAccessDenied;
    replacing = true;
    int error = dos::remove(to.c_str());
    if (error == dos::kFileNotFound) error = 0;
    if (error == 0) error = dos::rename(from.c_str(), to.c_str());
    replacing = false;
    if (stopPending && stopDeferred != nullptr) stopDeferred();
    return dosError(error);
  }

  // DOS's own rename never replaces; a name taken is said as such.
  int moveAside(const std::string& from, const std::string& path) override {
    std::uint16_t attributes = 0;
    if (dos::attributes(path.c_str(), &attributes) == 0) return dos::kFileExists;
    return dosError(dos::rename(from.c_str(), path.c_str()));
  }

  int remove(const std::string& path) override { return dosError(dos::remove(path.c_str())); }

  // What DOS refuses to delete, and so to replace: a folder, a read-only
  // file (see rename).
  ReplaceObstacle obstacleToReplacing(const std::string& path) override {
    std::uint16_t attributes = 0;
    if (dos::attributes(path.c_str(), &attributes) != 0) return ReplaceObstacle::kNone;
    if ((attributes & kDirectory) != 0) return ReplaceObstacle::kFolder;
    if ((attributes & kReadOnly) != 0) return ReplaceObstacle::kReadOnly;
    return ReplaceObstacle::kNone;
  }

  // Commit has written the directory entry; DOS has nothing more to sync.
  int openDirectory(const std::string&, FileHandle* directory) override {
    *directory = kNoFile;
    return 0;
  }
  int syncDirectory(FileHandle) override { return 0; }
};

}  // namespace

FileSystem& platformFileSystem() {
  static DosFileSystem instance;
  return instance;
}

bool isNameTaken(int error) { return error == dos::kFileExists; }

bool isTooManyOpenFiles(int error) { return error == dos::kTooManyOpenFiles; }

bool isNameMissing(int error) { return error == dos::kFileNotFound; }

void removeFileFromSignalHandler(const char* path) noexcept { dos::remove(path); }

void removeRunLockFromSignalHandler() noexcept {
  if (!haveHeldLock) return;
  haveHeldLock = false;
  dos::remove(heldLockPath);
}

void setStopCheck(void (*check)()) { stopCheck = check; }

bool deferStopWhileReplacing(void (*stop)()) {
  if (!replacing) return false;
  stopDeferred = stop;
  stopPending = true;
  return true;
}

}  // namespace quorl
