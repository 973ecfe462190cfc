#include "bulletin/bulletin_file.h"

#include <atomic>
#include <cstring>

#include "io/temporary_name.h"
#include "quorl_platform.h"

namespace quorl {
namespace {

constexpr int kNameAttempts = 100;
// How much is written before the disk is asked to start on it.
constexpr std::uint64_t kWritebackStep = 4 * 1024 * 1024;

// The directory part of a path, for creating the temporary file beside the
// target so that the final rename stays within one file system.
void splitPath(const std::string& path, std::string* directory, std::string* file) {
  *directory = directoryPart(path);
  file->assign(path, fileNameStart(path), std::string::npos);
}

// The named temporary files being written, each kept where a signal
// handler can reach it without allocating: as many as a run has at once,
// its three bulletins. A name is set before the file is made, so there is
// no moment in which the file exists and the handler does not know it.
constexpr int kUnfinishedFiles = 3;
// Its open handles are kept too (the one written and the one that keeps
// the lock): where a file with a handle open is only removed once the
// handle closes, the console control handler closes them itself. Each
// bulletin has a place of its own, and the places are atomic, as a pass
// on a thread of its own writes its place while the stop's clean-up may
// read it on another. So is the old bulletin's second name, where a stop
// may come while it is kept (between two tries of a set another program
// held): it is noted only while the old one keeps its own name at the
// target too, so that removing it never loses a file.
struct Unfinished {
  std::atomic<int> have{0};
  /// A pass thread is making the file under a name (see writtenBeside).
  std::atomic<int> creating{0};
  std::atomic<FileHandle> open[2] = {kNoFile, kNoFile};
  std::atomic<int> haveOld{0};
};
enum OpenHandle { kWritten = 0, kHolder = 1 };
// Set at compile time, and apart from the paths: no code at start-up
// writes to the paths' pages (24 KiB), which only a name ever given
// touches.
constinit Unfinished unfinished[kUnfinishedFiles];
char unfinishedPath[kUnfinishedFiles][kPlatformPathRoom];
char oldCopyPath[kUnfinishedFiles][kPlatformPathRoom];
bool slotTaken[kUnfinishedFiles] = {};
// Set once a stop's clean-up has begun; the process ends right after it.
std::atomic<int> removing{0};
// Where there are threads; on one thread alone a load or a store is one
// instruction, which a signal cannot cut in two.
static_assert(!kPlatformThreads || (std::atomic<int>::is_always_lock_free &&
                                    std::atomic<FileHandle>::is_always_lock_free),
              "a signal handler may only use atomics without locks");

int takeSlot() {
  for (int slot = 0; slot < kUnfinishedFiles; ++slot) {
    if (slotTaken[slot]) continue;
    slotTaken[slot] = true;
    return slot;
  }
  return -1;
}

void noteUnfinished(int slot, const std::string& path) {
  if (slot < 0) return;
  Unfinished& file = unfinished[slot];
  file.have.store(0);
  if (path.size() >= sizeof unfinishedPath[slot]) return;
  std::memcpy(unfinishedPath[slot], path.c_str(), path.size() + 1);
  file.have.store(1);
}

void forgetUnfinished(int slot) {
  if (slot >= 0) unfinished[slot].have.store(0);
}

void noteOldCopy(int slot, const std::string& path) {
  if (slot < 0) return;
  Unfinished& file = unfinished[slot];
  file.haveOld.store(0);
  if (path.size() >= sizeof oldCopyPath[slot]) return;
  std::memcpy(oldCopyPath[slot], path.c_str(), path.size() + 1);
  file.haveOld.store(1);
}

void forgetOldCopy(int slot) {
  if (slot >= 0) unfinished[slot].haveOld.store(0);
}

// Set once a handle is open, cleared before it is closed.
void noteHandle(int slot, OpenHandle which, FileHandle file) {
  if (slot >= 0) unfinished[slot].open[which].store(file);
}

// A pass thread goes on while a stop's clean-up runs on another thread, and
// could make a file under a name the clean-up has already passed. So the
// clean-up waits for a name being tried there to be made or given up, and
// once it has begun no thread tries another: each says it is trying before
// it looks whether the clean-up has begun, and the clean-up says it has
// begun before it looks who is trying, so one of the two always sees the
// other.
void beginCreate(int slot) {
  Unfinished& file = unfinished[slot];
  file.creating.store(1);
  if (removing.load() == 0) return;
  file.creating.store(0);
  // The process is ending: this thread makes nothing more until it has.
  for (;;) static_cast<void>(removing.load());
}

void endCreate(int slot) { unfinished[slot].creating.store(0); }

// SplitMix64 over the platform's seed: eight bytes of state on the stack,
// where a Mersenne Twister takes 2.5 KB that DOS's small stack has not got
// to spare.
class UniqueParts {
 public:
  explicit UniqueParts(std::uint64_t seed) : state_(seed) {}

  std::string next() {
    std::string unique(kUniqueLength, ' ');
    for (char& c : unique) c = kUniqueCharacters[draw() % kUniqueCharacters.size()];
    return unique;
  }

 private:
  std::uint64_t draw() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  std::uint64_t state_;
};

}  // namespace

BulletinFile::BulletinFile(FileSystem& fs, std::string target)
    : fs_(fs), target_(std::move(target)), slot_(takeSlot()) {
  splitPath(target_, &directory_, &fileName_);
  // The target's own directory part, separator and all, keeps the
  // temporary on the target's file system (and drive).
  std::string::size_type start = fileNameStart(target_);
  directoryPrefix_ = start == 0 ? std::string("./") : target_.substr(0, start);
}

std::optional<BulletinFile::Failure> BulletinFile::create(const LeftoverRules& rules) {
  removeAbandonedTemporaries(rules);
  // Where there are no files without a name, a named one.
  const IoError unnamed = fs_.createTemporary(target_, &fd_);
  const int error = unnamed.fault == IoFault::kNotSupported ? createNamed() : unnamed.code;
  if (error != 0) {
    fd_ = kNoFile;
    return failureOf(Step::kCreate, error);
  }
  noteHandle(slot_, kWritten, fd_);
  // While this lock is held, other runs leave the file alone; it is held
  // until after the rename, so it outlives the temporary name. A file that
  // cannot be locked cannot be kept from them, and is not written (the
  // destructor removes it).
  bool locked = false;
  if (int lockError = fs_.lockExclusive(fd_, &locked); lockError != 0 || !locked)
    return failureOf(Step::kCreate, lockError,
                     lockError != 0 ? nullptr : "another program holds a lock on its new file");
  // The old bulletin's cached pages need not stay beside the new one's
  // while it is written; the bulletin itself stays as it is.
  fs_.releaseCached(target_);
  return std::nullopt;
}

// What is left of a failed bulletin goes; errors are moot by then.
BulletinFile::~BulletinFile() {
  noteHandle(slot_, kWritten, kNoFile);
  noteHandle(slot_, kHolder, kNoFile);
  if (!committed_) {
    if (fd_ != kNoFile) static_cast<void>(fs_.close(fd_));
    if (!temporary_.empty()) static_cast<void>(fs_.remove(temporary_));
    // Its lock goes only now, so that no other run takes it for a leftover
    // before it is removed.
    if (holder_ != kNoFile) static_cast<void>(fs_.close(holder_));
  }
  // A second name of the old bulletin goes; a bulletin moved aside stays
  // wherever it is, for the next run to put back.
  if (oldState_ == OldState::kLinked) dropOld();
  forgetUnfinished(slot_);
  forgetOldCopy(slot_);
  if (slot_ >= 0) slotTaken[slot_] = false;
}

int unfinishedHandles(FileHandle* handles, int room) noexcept {
  int count = 0;
  for (const Unfinished& file : unfinished)
    for (const std::atomic<FileHandle>& handle : file.open)
      if (const FileHandle open = handle.load(); open != kNoFile && count < room)
        handles[count++] = open;
  return count;
}

bool stopUnderWay() noexcept { return removing.load() != 0; }

void removeUnfinishedBulletin() noexcept {
  removing.store(1);
  for (int slot = 0; slot < kUnfinishedFiles; ++slot) {
    Unfinished& file = unfinished[slot];
    while (file.creating.load() != 0) {
    }
    if (file.have.load() != 0) removeFileFromSignalHandler(unfinishedPath[slot]);
    file.have.store(0);
    if (file.haveOld.load() != 0) removeFileFromSignalHandler(oldCopyPath[slot]);
    file.haveOld.store(0);
  }
}

std::string BulletinFile::inDirectory(const std::string& name) const {
  return directoryPrefix_ + name;
}

void BulletinFile::tidyOldCopy(const std::string& path, const LeftoverRules& rules) {
  // A run killed while it put its bulletins in place leaves the old one
  // under a name of its own. Where that is a second name of the bulletin
  // (killed before the rename), removing it loses nothing; where the
  // bulletin's name is empty (killed between the two moves of a file
  // system without links), it goes back; where another file has the name
  // (killed after the rename), it is the file the rename replaced, and it
  // goes as the rename would have had it go, unless it is the user's
  // caller log or one of the bulletins, or not the user's own.
  FileHandle file = kNoFile;
  if (fs_.openUnfollowed(path, &file)) return;
  bool same = false;
  FileHandle target = kNoFile;
  const IoError atTarget = fs_.openUnfollowed(target_, &target);
  if (!atTarget) {
    static_cast<void>(fs_.close(target));
    if (fs_.sameFile(file, target_, &same) != 0) same = false;
  }
  bool stillSame = false;
  if (same) {
    static_cast<void>(fs_.remove(path));
  } else if (isNameMissing(atTarget.code) && atTarget.fault == IoFault::kNone) {
    static_cast<void>(fs_.close(file));
    file = kNoFile;
    static_cast<void>(fs_.moveAside(path, target_));
  } else if (!atTarget && isLeftover(file, rules, false) &&
             fs_.sameFile(file, path, &stillSame) == 0 && stillSame) {
    static_cast<void>(fs_.remove(path));
  }
  if (file != kNoFile) static_cast<void>(fs_.close(file));
}

void BulletinFile::removeIfAbandoned(const std::string& path, const LeftoverRules& rules) {
  FileHandle file = kNoFile;
  if (fs_.openUnfollowed(path, &file)) return;
  // Still the file opened, and no run is writing it (its writer holds a
  // lock on it until after its rename).
  bool locked = false;
  bool same = false;
  if (isLeftover(file, rules) && fs_.lockExclusive(file, &locked) == 0 && locked &&
      fs_.sameFile(file, path, &same) == 0 && same)
    static_cast<void>(fs_.remove(path));
  static_cast<void>(fs_.close(file));
}

void BulletinFile::removeAbandonedTemporaries(const LeftoverRules& rules) {
  // A run killed outright cannot remove its named temporary file, nor the
  // old bulletin it kept aside (tidyOldCopy). Such a file is removed only
  // when everything says it is one: a file that is anyone else's, or
  // anything else, stays whatever its name. Whatever fails here leaves the
  // file for the next run to look at again. The folder is read once for
  // both kinds, a name at a time, so that its size does not matter.
  if (rules.firstBytes.empty()) return;
  struct Sweeper final : NameVisitor {
    Sweeper(BulletinFile& bulletin, const LeftoverRules& rules)
        : bulletin(bulletin), rules(rules) {}
    void visit(std::string_view name) override {
      const std::string& target = bulletin.fileName_;
      if (isTemporaryName(name, target)) {
        bulletin.removeIfAbandoned(bulletin.inDirectory(std::string(name)), rules);
      } else if (isTemporaryName(name, target, TemporaryKind::kOld)) {
        bulletin.tidyOldCopy(bulletin.inDirectory(std::string(name)), rules);
      }
    }
    BulletinFile& bulletin;
    const LeftoverRules& rules;
  } sweeper(*this, rules);
  // One pattern that both names fit: '?' where they differ.
  const std::string fresh = temporaryPattern(fileName_);
  const std::string old = temporaryPattern(fileName_, TemporaryKind::kOld);
  if (fresh.size() != old.size()) {
    static_cast<void>(fs_.visitNames(directory_, fresh, sweeper));
    static_cast<void>(fs_.visitNames(directory_, old, sweeper));
    return;
  }
  std::string either = fresh;
  for (std::size_t i = 0; i < either.size(); ++i)
    if (either[i] != old[i]) either[i] = '?';
  static_cast<void>(fs_.visitNames(directory_, either, sweeper));
}

bool BulletinFile::isLeftover(FileHandle file, const LeftoverRules& rules, bool ownBytes) {
  bool owned = false;
  if (fs_.ownedByUser(file, &owned) != 0 || !owned) return false;
  FileIdentity identity;
  if (fs_.identity(file, &identity) != 0) return false;
  for (const FileIdentity& kept : rules.keep)
    if (identity == kept) return false;
  for (const std::string& kept : rules.keepPaths) {
    bool same = true;
    if (fs_.sameFile(file, kept, &same) != 0 || same) return false;
  }
  if (!ownBytes) return true;
  // It begins as this bulletin begins, with what the program writes first,
  // or holds the start of that: a run killed at its first write leaves a
  // part of it, killed just after the create nothing at all.
  std::string start(rules.firstBytes.size(), '\0');
  std::size_t have = 0;
  while (have < start.size()) {
    std::size_t got = 0;
    if (fs_.read(file, start.data() + have, start.size() - have, &got) != 0) return false;
    if (got == 0) break;
    have += got;
  }
  return start.compare(0, have, rules.firstBytes.substr(0, have)) == 0;
}

template <typename Make>
int BulletinFile::underFreshName(Make make) {
  UniqueParts unique(temporarySeed());
  // On a clash another unpredictable name is tried. (A clash with a file of
  // that very random name is the one case where a signal could remove a
  // file not ours, before the name is forgotten again.)
  int error = 0;
  const bool guarded = beside_ && slot_ >= 0;
  if (guarded) beginCreate(slot_);
  for (int attempt = 0; attempt < kNameAttempts && (attempt == 0 || isNameTaken(error));
       ++attempt) {
    std::string candidate = inDirectory(temporaryName(fileName_, unique.next()));
    noteUnfinished(slot_, candidate);
    error = make(candidate);
    if (error == 0) {
      temporary_ = std::move(candidate);
    } else {
      forgetUnfinished(slot_);
    }
  }
  if (guarded) endCreate(slot_);
  return error;
}

template <typename Make>
int BulletinFile::underOldName(Make make) {
  UniqueParts unique(temporarySeed());
  int error = 0;
  for (int attempt = 0; attempt < kNameAttempts && (attempt == 0 || isNameTaken(error));
       ++attempt) {
    std::string candidate =
        inDirectory(temporaryName(fileName_, unique.next(), TemporaryKind::kOld));
    error = make(candidate);
    if (error == 0) old_ = std::move(candidate);
  }
  return error;
}

int BulletinFile::createNamed() {
  // An exclusive create never follows a planted file or link.
  return underFreshName(
      [this](const std::string& name) { return fs_.createExclusive(name, &fd_); });
}

int BulletinFile::nameUnnamed() {
  return underFreshName([this](const std::string& name) { return fs_.nameTemporary(fd_, name); });
}

BulletinFile::Failure BulletinFile::failureOf(Step step, int error, const char* reason) const {
  // The sysop knows the bulletin by its own name, not its temporary's.
  return {step, error, step == Step::kDirectorySync ? directory_ : target_, reason};
}

void BulletinFile::drain(std::string_view pending) {
  if (failure_) return;
  const char* bytes = pending.data();
  std::size_t left = pending.size();
  while (left > 0) {
    std::size_t written = 0;
    int error = fs_.write(fd_, bytes, left, &written);
    // Nothing written is a short write (error 0).
    if (error != 0 || written == 0) {
      failure_ = failureOf(Step::kWrite, error);
      return;
    }
    bytes += written;
    left -= written;
  }
  written_ += pending.size();
  // Left to the end, the sync at commit would write a whole bulletin while
  // the program waits; started as the file grows, the disk writes while the
  // program works. Only a hint: the sync at commit still waits for every
  // byte and reports any failure, so a failure here is not one.
  if (written_ - writebackFrom_ >= kWritebackStep) {
    static_cast<void>(fs_.startWriteback(fd_, writebackFrom_, written_ - writebackFrom_));
    writebackFrom_ = written_;
  }
}

std::optional<BulletinFile::Failure> BulletinFile::finish() {
  drainBlock();
  releaseBlock();
  if (failure_) return failure_;
  // The rest of a large bulletin is written while the next is made; the
  // sync in seal() waits for it. A bulletin never asked for before (a
  // night's, under one step) is left to that sync alone: handing it over
  // would cost more than writing it there, a thread and a flush of its own.
  if (writebackFrom_ > 0 && written_ > writebackFrom_) {
    static_cast<void>(fs_.startWriteback(fd_, writebackFrom_, written_ - writebackFrom_));
    writebackFrom_ = written_;
  }
  return std::nullopt;
}

std::optional<BulletinFile::Failure> BulletinFile::syncData() {
  if (int error = fs_.sync(fd_); error != 0) return failureOf(Step::kSync, error);
  synced_ = true;
  return std::nullopt;
}

std::optional<BulletinFile::Failure> BulletinFile::seal() {
  if (!synced_) {
    if (auto failure = syncData()) return failure;
  }
  // A file without a name gets one only now, for the rename: until here a
  // kill of any kind leaves nothing behind.
  if (temporary_.empty()) {
    if (int error = nameUnnamed(); error != 0) return failureOf(Step::kRename, error);
  }
  // A second handle keeps the lock until after the rename, so no other
  // run takes the named file for a leftover in between; the close of the
  // first still reports what a close reports, before the target is
  // replaced. Where files to open are few, the run lock alone keeps
  // other runs of the base name out.
  if (fs_.opensFewFiles()) {
    holder_ = kNoFile;
  } else if (int error = fs_.duplicate(fd_, &holder_); error != 0) {
    holder_ = kNoFile;
    return failureOf(Step::kClose, error);
  }
  noteHandle(slot_, kHolder, holder_);
  noteHandle(slot_, kWritten, kNoFile);
  FileHandle fd = fd_;
  fd_ = kNoFile;
  if (int error = fs_.close(fd); error != 0) return failureOf(Step::kClose, error);
  return std::nullopt;
}

std::optional<BulletinFile::Failure> BulletinFile::keepOld() {
  // Kept already, from a try of the set that another program held up.
  if (oldState_ == OldState::kLinked) return std::nullopt;
  // What the platform's rename refuses to replace is never moved aside:
  // the rename fails on it as it would.
  if (fs_.obstacleToReplacing(target_) != ReplaceObstacle::kNone) return std::nullopt;
  bool linkless = false;
  const int error = underOldName([&](const std::string& name) {
    const IoError linked = fs_.linkFile(target_, name);
    linkless = linked.fault == IoFault::kNotSupported;
    return linkless ? 0 : linked.code;
  });
  if (linkless) {
    old_.clear();
    oldState_ = OldState::kToMoveAside;
    return std::nullopt;
  }
  if (isNameMissing(error)) return std::nullopt;  // nothing to keep: no old bulletin
  if (error != 0) return failureOf(Step::kRename, error);
  oldState_ = OldState::kLinked;
  noteOldCopy(slot_, old_);
  return std::nullopt;
}

std::optional<BulletinFile::Failure> BulletinFile::replace() {
  if (oldState_ == OldState::kToMoveAside) {
    const int error =
        underOldName([&](const std::string& name) { return fs_.moveAside(target_, name); });
    if (error == 0) {
      oldState_ = OldState::kMovedAside;
    } else if (isNameMissing(error)) {
      oldState_ = OldState::kNone;
    } else {
      return failureOf(Step::kRename, error);
    }
  }
  if (const IoError error = fs_.rename(temporary_, target_)) {
    Failure failure = failureOf(Step::kRename, error.code);
    failure.fault = error.fault;
    // The old one back at its name, or the name stays empty (targetEmpty).
    if (oldState_ == OldState::kMovedAside && fs_.moveAside(old_, target_) == 0) {
      oldState_ = OldState::kNone;
      old_.clear();
    }
    return failure;
  }
  committed_ = true;
  // The old one's second name is now its only one.
  forgetOldCopy(slot_);
  forgetUnfinished(slot_);
  noteHandle(slot_, kHolder, kNoFile);
  // Only the lock goes with it: the bytes were synced and closed above.
  if (holder_ != kNoFile) static_cast<void>(fs_.close(holder_));
  holder_ = kNoFile;
  return std::nullopt;
}

std::optional<BulletinFile::Failure> BulletinFile::putBack() {
  if (oldState_ == OldState::kNone) {
    // There was none: the new one goes, so that none is there again.
    if (int error = fs_.remove(target_); error != 0 && !isNameMissing(error))
      return failureOf(Step::kRename, error);
  } else {
    if (const IoError error = fs_.rename(old_, target_)) {
      // Its only copy now: kept where it is, never removed.
      oldState_ = OldState::kMovedAside;
      return failureOf(Step::kRename, error.code);
    }
    old_.clear();
  }
  oldState_ = OldState::kNone;
  committed_ = false;
  return std::nullopt;
}

std::optional<BulletinFile::Failure> BulletinFile::withdraw(bool* kept) {
  *kept = false;
  // The new one first takes a temporary name of its own again: a second
  // name where the old one is kept as one, else its own (there was no old
  // one, so the target's name was empty before). Where neither can be,
  // or the old one was moved aside (no links), it is put back as putBack
  // does, and the new one is lost.
  const bool linked = oldState_ == OldState::kLinked;
  if (!linked && oldState_ != OldState::kNone) return putBack();
  constexpr int kUnlinkable = -1;  // no platform's code for a taken name
  const int error = underFreshName([&](const std::string& name) {
    if (!linked) return fs_.moveAside(target_, name);
    const IoError made = fs_.linkFile(target_, name);
    return made.fault == IoFault::kNotSupported ? kUnlinkable : made.code;
  });
  if (error != 0) return putBack();
  if (linked) {
    if (const IoError error = fs_.rename(old_, target_)) {
      // The new one stays at the target, the old one's only copy where it
      // is, never removed; the new one's second name goes.
      static_cast<void>(fs_.remove(temporary_));
      temporary_.clear();
      forgetUnfinished(slot_);
      oldState_ = OldState::kMovedAside;
      return failureOf(Step::kRename, error.code);
    }
    old_.clear();
    oldState_ = OldState::kNone;
  }
  committed_ = false;
  // Locked again until its next rename, as it was from its creation.
  // Where that fails, the destructor removes it.
  if (fs_.openUnfollowed(temporary_, &holder_)) {
    holder_ = kNoFile;
    return std::nullopt;
  }
  noteHandle(slot_, kHolder, holder_);
  bool locked = false;
  *kept = fs_.lockExclusive(holder_, &locked) == 0 && locked;
  return std::nullopt;
}

void BulletinFile::dropOld() {
  if (old_.empty()) return;
  forgetOldCopy(slot_);
  static_cast<void>(fs_.remove(old_));
  old_.clear();
  oldState_ = OldState::kNone;
}

std::optional<BulletinFile::Failure> BulletinFile::syncDirectory() {
  FileHandle directory = kNoFile;
  if (int error = fs_.openDirectory(directory_, &directory); error != 0)
    return failureOf(Step::kDirectorySync, error);
  const int error = fs_.syncDirectory(directory);
  if (directory != kNoFile) static_cast<void>(fs_.close(directory));
  if (error != 0) return failureOf(Step::kDirectorySync, error);
  return std::nullopt;
}

std::optional<BulletinFile::Failure> BulletinFile::commit() {
  if (auto failure = finish()) return failure;
  if (auto failure = seal()) return failure;
  // One file alone has no set to put back: the rename replaces at once.
  if (auto failure = replace()) return failure;
  return syncDirectory();
}

}  // namespace quorl
