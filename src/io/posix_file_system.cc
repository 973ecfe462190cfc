#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "io/file_system.h"
#include "io/posix_background_sync.h"
#include "io/posix_file_system.h"

namespace quorl {
namespace {

// A call made again for as long as a signal interrupts it.
template <typename Call>
auto retried(Call call) {
  decltype(call()) result;
  do result = call();
  while (result < 0 && errno == EINTR);
  return result;
}

std::string directoryOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A path as a system call takes it: whole where it fits in PATH_MAX, else
// its name looked up in its directory, opened on its own. So the temporary
// file of a target that just fits works although its name is longer.
class AtPath {
 public:
  explicit AtPath(const std::string& path) : name_(path.c_str()) {
    std::string::size_type slash = path.rfind('/');
    if (path.size() < PATH_MAX || slash == std::string::npos) return;
    directory_ = ::open(directoryOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory_ < 0) error_ = errno;
    name_ = path.c_str() + slash + 1;
  }
  ~AtPath() {
    if (directory_ >= 0) ::close(directory_);
  }
  AtPath(const AtPath&) = delete;
  AtPath& operator=(const AtPath&) = delete;

  int error() const { return error_; }
  int directory() const { return directory_ >= 0 ? directory_ : AT_FDCWD; }
  const char* name() const { return name_; }

 private:
  int directory_ = -1;
  int error_ = 0;
  const char* name_;
};

IoError notRegular(mode_t mode) {
  return S_ISDIR(mode) ? IoError(EISDIR) : IoError(0, IoFault::kNotRegularFile);
}

// Naming an unnamed file goes through /proc; without it, a named file is
// the way.
bool canNameUnnamed() {
  static const bool can = ::access("/proc/self/fd", X_OK) == 0;
  return can;
}

int linkUnnamed(int fd, const AtPath& at) {
  char self[32];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, self, at.directory(), at.name(), AT_SYMLINK_FOLLOW) < 0 ? errno : 0;
}

bool sameInode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The run lock this process made or took, where the signal handler finds
// it: its path, and which file it is, so that the handler never removes
// another run's lock that has the name by then.
char heldLockPath[2 * PATH_MAX];
dev_t heldLockDevice;
ino_t heldLockInode;
volatile sig_atomic_t haveHeldLock = 0;

void noteHeldLock(const std::string& path, const struct stat& info) {
  haveHeldLock = 0;
  if (path.size() >= sizeof heldLockPath) return;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(heldLockPath, path.c_str(), path.size() + 1);
  heldLockDevice = info.st_dev;
  heldLockInode = info.st_ino;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  haveHeldLock = 1;
}

void forgetHeldLock() { haveHeldLock = 0; }

// Every signal that can be caught waits while the lock file gets its name
// and the handler learns it, so that no moment leaves one without the other.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// Calls act(directory, name) on a path as AtPath takes it, with nothing but
// system calls and the stack, for the signal handler.
template <typename Act>
void atPathFromSignalHandler(const char* path, Act act) noexcept {
  std::size_t length = std::strlen(path);
  if (length < PATH_MAX) {
    act(AT_FDCWD, path);
    return;
  }
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr || slash == path) return;
  char directory[PATH_MAX];
  std::size_t directoryLength = static_cast<std::size_t>(slash - path);
  if (directoryLength >= sizeof directory) return;
  std::memcpy(directory, path, directoryLength);
  directory[directoryLength] = '\0';
  int fd = ::open(directory, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  act(fd, slash + 1);
  ::close(fd);
}

// Makes the lock file new, for the user alone and already locked: where
// the file system has unnamed files it is one until it is linked in at
// its name, so that no one can open it before the run holds it. Gives 0,
// EEXIST when a file has the name, or the error.
int makeRunLock(const std::string& path, const AtPath& at, int* made) {
  int fd = -1;
  if (canNameUnnamed()) {
    fd = at.directory() == AT_FDCWD
             ? retried([&] {
                 return ::open(directoryOf(path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
               })
             : retried([&] {
                 return ::openat(at.directory(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
               });
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR) return errno;
  }
  struct stat info;
  if (fd >= 0) {
    // The umask may have taken the owner's own bits (rarely: then one call
    // more puts them back).
    int error = retried([&] { return ::flock(fd, LOCK_EX | LOCK_NB); })     ? errno
                : ::fstat(fd, &info) != 0                                   ? errno
                : (info.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0 ? errno
                                                                            : 0;
    if (error == 0) {
      SignalsHeld held;
      noteHeldLock(path, info);
      error = linkUnnamed(fd, at);
      if (error != 0) forgetHeldLock();
    }
    if (error != 0) {
      ::close(fd);
      return error;
    }
    *made = fd;
    return 0;
  }
  // A named file from the start, at mode 0600 or less: still no one else's
  // to open. Another run of the user's may lock it first; then it is theirs.
  {
    SignalsHeld held;
    fd = retried([&] {
      return ::openat(at.directory(), at.name(),
                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    });
    if (fd < 0) return errno;
    if (::fstat(fd, &info) == 0) noteHeldLock(path, info);
  }
  static_cast<void>(::fchmod(fd, 0600));
  if (retried([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
    forgetHeldLock();
    ::close(fd);
    return EEXIST;
  }
  *made = fd;
  return 0;
}

// What a file at the lock's name is; kBusy for a lock a run made, which
// only its owner may open: the user's, empty, with no other name, and with
// no permission for anyone else. Anything else is someone's own file, or
// one that another user could hold against every run.
RunLockState lockStateOf(const struct stat& info) {
  if (S_ISLNK(info.st_mode)) return RunLockState::kLink;
  if (S_ISDIR(info.st_mode)) return RunLockState::kFolder;
  if (!S_ISREG(info.st_mode)) return RunLockState::kSpecialFile;
  if (info.st_uid != ::geteuid()) return RunLockState::kOtherOwner;
  if (info.st_nlink != 1) return RunLockState::kHardLink;
  if (info.st_size != 0) return RunLockState::kHoldsData;
  if ((info.st_mode & 077) != 0) return RunLockState::kOpenToOthers;
  return RunLockState::kBusy;
}

int flushData(int fd) {
  return retried([&] { return ::fdatasync(fd); }) < 0 ? errno : 0;
}

int beginWrites(int fd, std::uint64_t offset, std::uint64_t length) {
  return retried([&] {
           return ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length),
                                    SYNC_FILE_RANGE_WRITE);
         }) < 0
             ? errno
             : 0;
}

// On the flush thread: what the kernel caches of an old bulletin goes, as
// the new one is written, rather than all at once at the rename that
// replaces it (the clean pages only; on tmpfs, where the pages are the file,
// nothing goes).
void releaseCachedPages(int fd) {
  static_cast<void>(::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED));
  ::close(fd);
}

// A file smaller than this is not worth a thread: a night's bulletins.
constexpr off_t kReleaseWorthwhile = 4 * 1024 * 1024;

// Where the pages are the file (tmpfs, ramfs) there is no cache to let go,
// and the kernel would still walk every page of it, beside the writes.
bool inMemoryOnly(int fd) {
  struct statfs where;
  if (::fstatfs(fd, &where) != 0) return false;
  // The magic numbers are 32 bits; f_type is a long on some processors and
  // an int on others (32-bit ARM).
  const auto type = static_cast<std::uint32_t>(where.f_type);
  return type == TMPFS_MAGIC || type == RAMFS_MAGIC;
}

}  // namespace

PosixFileSystem::PosixFileSystem(BackgroundSync::Flush flush, BackgroundSync::Begin begin)
    : begin_(begin ? std::move(begin) : BackgroundSync::Begin(beginWrites)),
      background_(std::move(flush), begin_, releaseCachedPages) {}

IoError PosixFileSystem::openForReading(const std::string& path, FileHandle* fd) {
  AtPath at(path);
  if (at.error() != 0) return at.error();
  // Looked at first, so that no device or FIFO is even opened; looked at
  // again once open, in case the name was swapped in between. O_NONBLOCK
  // keeps a FIFO swapped in from waiting for a writer.
  struct stat info;
  if (::fstatat(at.directory(), at.name(), &info, 0) != 0) return errno;
  if (!S_ISREG(info.st_mode)) return notRegular(info.st_mode);
  int result = retried([&] {
    return ::openat(at.directory(), at.name(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  });
  if (result < 0) return errno;
  const IoError error = ::fstat(result, &info) != 0        ? IoError(errno)
                        : !S_ISREG(info.st_mode)           ? notRegular(info.st_mode)
                        : ::fcntl(result, F_SETFL, 0) != 0 ? IoError(errno)
                                                           : IoError();
  if (error) {
    ::close(result);
    return error;
  }
  *fd = result;
  return 0;
}

int PosixFileSystem::read(FileHandle fd, void* buffer, std::size_t size, std::size_t* got) {
  ssize_t n = retried([&] { return ::read(static_cast<int>(fd), buffer, size); });
  if (n < 0) return errno;
  *got = static_cast<std::size_t>(n);
  return 0;
}

int PosixFileSystem::size(FileHandle fd, std::uint64_t* bytes) {
  struct stat info;
  if (::fstat(static_cast<int>(fd), &info) != 0) return errno;
  *bytes = static_cast<std::uint64_t>(info.st_size);
  return 0;
}

int PosixFileSystem::sameFile(FileHandle fd, const std::string& path, bool* same) {
  struct stat open;
  if (::fstat(static_cast<int>(fd), &open) != 0) return errno;
  AtPath at(path);
  struct stat named;
  *same = at.error() == 0 && ::fstatat(at.directory(), at.name(), &named, 0) == 0 &&
          named.st_dev == open.st_dev && named.st_ino == open.st_ino;
  return 0;
}

void PosixFileSystem::waitForWriter() {
  timespec left{0, kWaitMilliseconds * 1'000'000L};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

IoError PosixFileSystem::createTemporary(const std::string& target, FileHandle* fd) {
  const IoError notSupported(0, IoFault::kNotSupported);
  if (!canNameUnnamed()) return notSupported;
  int result = retried(
      [&] { return ::open(directoryOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666); });
  if (result < 0) {
    // EOPNOTSUPP: the file system has no unnamed files; EISDIR: the kernel
    // does not know O_TMPFILE and tried to open the directory for writing.
    return errno == EOPNOTSUPP || errno == EISDIR ? notSupported : IoError(errno);
  }
  *fd = result;
  return 0;
}

int PosixFileSystem::nameTemporary(FileHandle fd, const std::string& path) {
  AtPath at(path);
  if (at.error() != 0) return at.error();
  return linkUnnamed(static_cast<int>(fd), at);
}

int PosixFileSystem::createExclusive(const std::string& path, FileHandle* fd) {
  AtPath at(path);
  if (at.error() != 0) return at.error();
  int result = retried([&] {
    return ::openat(at.directory(), at.name(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  });
  if (result < 0) return errno;
  *fd = result;
  return 0;
}

int PosixFileSystem::lockExclusive(FileHandle fd, bool* locked) {
  int result = retried([&] { return ::flock(static_cast<int>(fd), LOCK_EX | LOCK_NB); });
  *locked = result == 0;
  return result == 0 || errno == EWOULDBLOCK ? 0 : errno;
}

int PosixFileSystem::visitNames(const std::string& directory, std::string_view pattern,
                                NameVisitor& visitor) {
  // opendir opens with O_DIRECTORY and O_CLOEXEC itself, and has none of
  // fdopendir's checks of a descriptor it did not open.
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return errno;
  // A visitor's own calls may set errno; only readdir's counts.
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != ".." && fitsPattern(name, pattern)) visitor.visit(name);
    errno = 0;
  }
  const int error = errno;
  ::closedir(dir);
  return error;
}

int PosixFileSystem::write(FileHandle fd, const void* bytes, std::size_t size,
                           std::size_t* written) {
  ssize_t n = retried([&] { return ::write(static_cast<int>(fd), bytes, size); });
  if (n < 0) return errno;
  *written = static_cast<std::size_t>(n);
  return 0;
}

// A write that failed under an early flush is reported to that flush
// alone, so its error stands for this sync's too.
int PosixFileSystem::sync(FileHandle fd) {
  const int early = background_.finish(static_cast<int>(fd));
  if (retried([&] { return ::fsync(static_cast<int>(fd)); }) < 0) return errno;
  return early;
}

// The background thread starts the writes and makes them durable while the
// program goes on (see BackgroundSync); only where it cannot be had are the
// writes started here.
// A file on tmpfs has no disk to write to, but starting its "writes" walks
// its pages beside the program's own writes: it is asked about once, at its
// first hint, and left alone.
int PosixFileSystem::startWriteback(FileHandle fd, std::uint64_t offset, std::uint64_t length) {
  {
    std::lock_guard lock(hintedMutex_);
    if (hinted_.fd != static_cast<int>(fd))
      hinted_ = {static_cast<int>(fd), inMemoryOnly(static_cast<int>(fd))};
    if (hinted_.inMemory) return 0;
  }
  if (background_.start(static_cast<int>(fd), offset, length)) return 0;
  return begin_(static_cast<int>(fd), offset, length);
}

// Opened as the log is (no device or FIFO, no link followed), only for the
// hint; the thread closes it.
void PosixFileSystem::releaseCached(const std::string& path) {
  AtPath at(path);
  if (at.error() != 0) return;
  struct stat info;
  if (::fstatat(at.directory(), at.name(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(info.st_mode) || info.st_size < kReleaseWorthwhile)
    return;
  const int fd = retried([&] {
    return ::openat(at.directory(), at.name(),
                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  });
  if (fd < 0) return;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || inMemoryOnly(fd) ||
      !background_.release(fd))
    ::close(fd);
}

// Not retried: on Linux the descriptor is gone even when close reports
// EINTR, and a retry could close a descriptor opened meanwhile. No early
// flush may use it after that, or one opened meanwhile.
int PosixFileSystem::close(FileHandle fd) {
  // A flush's error here is moot: a file closed without its sync is one
  // being abandoned, and a synced one has had the error already.
  static_cast<void>(background_.finish(static_cast<int>(fd)));
  {
    std::lock_guard lock(hintedMutex_);
    if (hinted_.fd == static_cast<int>(fd)) hinted_ = {};
  }
  return ::close(static_cast<int>(fd)) < 0 && errno != EINTR ? errno : 0;
}

IoError PosixFileSystem::rename(const std::string& from, const std::string& to) {
  AtPath source(from);
  AtPath target(to);
  if (source.error() != 0) return source.error();
  if (target.error() != 0) return target.error();
  return ::renameat(source.directory(), source.name(), target.directory(), target.name()) < 0
             ? errno
             : 0;
}

IoError PosixFileSystem::linkFile(const std::string& existing, const std::string& path) {
  AtPath source(existing);
  AtPath target(path);
  if (source.error() != 0) return source.error();
  if (target.error() != 0) return target.error();
  if (::linkat(source.directory(), source.name(), target.directory(), target.name(), 0) == 0)
    return 0;
  // A file system without hard links (FAT) says EPERM or EOPNOTSUPP, and
  // so does a protected link to another user's file; a file with as many
  // links as it can have says EMLINK.
  if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK) return {0, IoFault::kNotSupported};
  return errno;
}

int PosixFileSystem::moveAside(const std::string& from, const std::string& path) {
  AtPath source(from);
  AtPath target(path);
  if (source.error() != 0) return source.error();
  if (target.error() != 0) return target.error();
  if (::renameat2(source.directory(), source.name(), target.directory(), target.name(),
                  RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system that cannot refuse to replace: the name is one no file
  // had a moment ago, and its unique part is unpredictable.
  struct stat info;
  if (::fstatat(target.directory(), target.name(), &info, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return ::renameat(source.directory(), source.name(), target.directory(), target.name()) < 0
             ? errno
             : 0;
}

int PosixFileSystem::remove(const std::string& path) {
  AtPath at(path);
  if (at.error() != 0) return at.error();
  return ::unlinkat(at.directory(), at.name(), 0) < 0 ? errno : 0;
}

ReplaceObstacle PosixFileSystem::obstacleToReplacing(const std::string& path) {
  // A rename replaces a file whatever its mode, and a link itself; only a
  // directory stops it (EISDIR), and in a sticky folder another user's
  // file, unless the folder is the user's (EPERM). Root may replace it.
  AtPath at(path);
  struct stat info;
  if (at.error() != 0 || ::fstatat(at.directory(), at.name(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return ReplaceObstacle::kNone;
  if (S_ISDIR(info.st_mode)) return ReplaceObstacle::kFolder;
  const uid_t user = ::geteuid();
  struct stat folder;
  if (user != 0 && info.st_uid != user && ::stat(directoryOf(path).c_str(), &folder) == 0 &&
      (folder.st_mode & S_ISVTX) != 0 && folder.st_uid != user)
    return ReplaceObstacle::kOthersInStickyFolder;
  return ReplaceObstacle::kNone;
}

int PosixFileSystem::openDirectory(const std::string& path, FileHandle* directory) {
  // A directory one may write in but not read cannot be opened to sync:
  // the rename is done, but nothing makes it durable, and the sysop is
  // told so.
  int fd = retried([&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return errno;
  *directory = fd;
  return 0;
}

int PosixFileSystem::syncDirectory(FileHandle directory) {
  if (directory == kNoFile) return 0;
  if (retried([&] { return ::fsync(static_cast<int>(directory)); }) == 0) return 0;
  // Some file systems cannot sync a directory; the rename itself stands.
  return errno == EINVAL ? 0 : errno;
}

int PosixFileSystem::identity(FileHandle fd, FileIdentity* identity) {
  struct stat info;
  if (::fstat(static_cast<int>(fd), &info) != 0) return errno;
  *identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  return 0;
}

IoError PosixFileSystem::openUnfollowed(const std::string& path, FileHandle* fd) {
  AtPath at(path);
  if (at.error() != 0) return at.error();
  // O_NOFOLLOW refuses a link at the end; O_NONBLOCK keeps a FIFO from
  // waiting for a writer before fstat can refuse it.
  int result = retried([&] {
    return ::openat(at.directory(), at.name(),
                    O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
  });
  if (result < 0) return errno == ELOOP ? IoError(0, IoFault::kNotRegularFile) : IoError(errno);
  struct stat info;
  const IoError error = ::fstat(result, &info) != 0 ? IoError(errno)
                        : !S_ISREG(info.st_mode)    ? notRegular(info.st_mode)
                                                    : IoError();
  if (error) {
    ::close(result);
    return error;
  }
  *fd = result;
  return 0;
}

int PosixFileSystem::ownedByUser(FileHandle fd, bool* owned) {
  struct stat info;
  if (::fstat(static_cast<int>(fd), &info) != 0) return errno;
  *owned = info.st_uid == ::geteuid();
  return 0;
}

int PosixFileSystem::lockRun(const std::string& path, FileHandle* lock, RunLockState* state) {
  AtPath at(path);
  if (at.error() != 0) return at.error();
  *lock = kNoFile;
  *state = RunLockState::kBusy;
  // The holder removes the file before it lets go, so a lock won on a file
  // that no longer has the name is no lock: look at the name again.
  for (int attempt = 0; attempt < 100; ++attempt) {
    int made = -1;
    const int error = makeRunLock(path, at, &made);
    if (error == 0) {
      *lock = made;
      *state = RunLockState::kTaken;
      return 0;
    }
    if (error != EEXIST) return error;
    // A file has the name. Looked at before it is opened, so that no
    // device or FIFO is opened at all, nor anything of another user's.
    struct stat named;
    if (::fstatat(at.directory(), at.name(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return errno;
    }
    // A file with no name left is a lock its run is removing this moment,
    // seen just before its name goes: no hard link, and soon not there.
    if (named.st_nlink == 0) continue;
    *state = lockStateOf(named);
    if (*state != RunLockState::kBusy) return 0;
    int fd = retried([&] {
      return ::openat(at.directory(), at.name(),
                      O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    });
    if (fd < 0) {
      if (errno == ENOENT || errno == ELOOP) continue;
      return errno;
    }
    // Looked at again once open: the name may have been given another file.
    struct stat open;
    if (::fstat(fd, &open) != 0 || !sameInode(open, named) ||
        lockStateOf(open) != RunLockState::kBusy) {
      ::close(fd);
      continue;
    }
    if (retried([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
      const int lockError = errno;
      ::close(fd);
      if (lockError != EWOULDBLOCK) return lockError;
      return 0;  // another run holds it
    }
    struct stat now;
    if (::fstatat(at.directory(), at.name(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameInode(now, open)) {
      // Left by a run killed outright: its mode is as that run made it.
      noteHeldLock(path, open);
      *lock = fd;
      *state = RunLockState::kTaken;
      return 0;
    }
    ::close(fd);
    *state = RunLockState::kBusy;
  }
  *state = RunLockState::kBusy;
  return 0;
}

int PosixFileSystem::unlockRun(const std::string& path, FileHandle lock) {
  const int fd = static_cast<int>(lock);
  AtPath at(path);
  struct stat open;
  struct stat named;
  int error = 0;
  // Removed while still locked, so that a run waiting on this file tries
  // the name again, and only if it is this very file and ours.
  if (at.error() == 0 && ::fstat(fd, &open) == 0 &&
      ::fstatat(at.directory(), at.name(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      sameInode(named, open) && open.st_uid == ::geteuid() &&
      ::unlinkat(at.directory(), at.name(), 0) != 0)
    error = errno;
  forgetHeldLock();
  if (::close(fd) != 0 && errno != EINTR && error == 0) error = errno;
  return error;
}

void PosixFileSystem::waitForOtherRun() { waitForWriter(); }

// flock's lock belongs to the open file, which both descriptors share.
int PosixFileSystem::duplicate(FileHandle fd, FileHandle* copy) {
  int result = ::fcntl(static_cast<int>(fd), F_DUPFD_CLOEXEC, 0);
  if (result < 0) return errno;
  *copy = result;
  return 0;
}

FileSystem& platformFileSystem() {
  static PosixFileSystem instance(flushData);
  return instance;
}

bool isNameTaken(int error) { return error == EEXIST; }

bool isTooManyOpenFiles(int error) { return error == EMFILE || error == ENFILE; }

bool isNameMissing(int error) { return error == ENOENT; }

std::size_t fileNameStart(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

std::string directoryPart(const std::string& path) {
  std::size_t start = fileNameStart(path);
  if (start == 0) return ".";
  return path.substr(0, start == 1 ? 1 : start - 1);
}

bool namesDevice(const std::string&) { return false; }

void removeRunLockFromSignalHandler() noexcept {
  if (!haveHeldLock) return;
  haveHeldLock = 0;
  atPathFromSignalHandler(heldLockPath, [](int directory, const char* name) {
    struct stat info;
    if (::fstatat(directory, name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        info.st_dev == heldLockDevice && info.st_ino == heldLockInode)
      ::unlinkat(directory, name, 0);
  });
}

void removeFileFromSignalHandler(const char* path) noexcept {
  atPathFromSignalHandler(path,
                          [](int directory, const char* name) { ::unlinkat(directory, name, 0); });
}

}  // namespace quorl
