#include "support/faulty_file_system.h"

#include <algorithm>

namespace quorl::testing {

const char* fsOpName(FsOp op) {
  switch (op) {
    case FsOp::kOpenForReading: return "openForReading";
    case FsOp::kRead: return "read";
    case FsOp::kSize: return "size";
    case FsOp::kCreateExclusive: return "createExclusive";
    case FsOp::kWrite: return "write";
    case FsOp::kSync: return "sync";
    case FsOp::kStartWriteback: return "startWriteback";
    case FsOp::kClose: return "close";
    case FsOp::kRename: return "rename";
    case FsOp::kRemove: return "remove";
    case FsOp::kSyncDirectory: return "syncDirectory";
    case FsOp::kSameFile: return "sameFile";
    case FsOp::kWaitForWriter: return "waitForWriter";
    case FsOp::kCreateTemporary: return "createTemporary";
    case FsOp::kNameTemporary: return "nameTemporary";
    case FsOp::kLockExclusive: return "lockExclusive";
    case FsOp::kVisitNames: return "visitNames";
    case FsOp::kIdentity: return "identity";
    case FsOp::kOpenUnfollowed: return "openUnfollowed";
    case FsOp::kOwnedByUser: return "ownedByUser";
    case FsOp::kLockRun: return "lockRun";
    case FsOp::kUnlockRun: return "unlockRun";
    case FsOp::kWaitForOtherRun: return "waitForOtherRun";
    case FsOp::kDuplicate: return "duplicate";
    case FsOp::kObstacleToReplacing: return "obstacleToReplacing";
    case FsOp::kAwaitReplaceable: return "awaitReplaceable";
    case FsOp::kOpenDirectory: return "openDirectory";
    case FsOp::kReleaseCached: return "releaseCached";
    case FsOp::kLinkFile: return "linkFile";
    case FsOp::kMoveAside: return "moveAside";
  }
  return "?";
}

FaultyFileSystem::FaultyFileSystem() : real_(platformFileSystem()) {}
FaultyFileSystem::FaultyFileSystem(FileSystem& real) : real_(real) {}

// Faults and short writes share one list, searched in the order planned, so if two name the same
// call the earlier one wins.
void FaultyFileSystem::failCall(FsOp op, int nth, int error) {
  faults_.push_back({op, nth, error, false});
}

void FaultyFileSystem::shortWrite(int nth) { faults_.push_back({FsOp::kWrite, nth, 0, true}); }

// Unlike faults, all hooks planned for the same call run, in the order they were added.
void FaultyFileSystem::beforeCall(FsOp op, int nth, std::function<void()> hook) {
  hooks_.push_back({op, nth, std::move(hook)});
}

std::size_t FaultyFileSystem::openDescriptors() const { return open_.size(); }

void FaultyFileSystem::noteOpened(FileHandle fd, const std::string& path) {
  open_.emplace_back(fd, path);
  if (open_.size() > peak_) peak_ = open_.size();
}

const FaultyFileSystem::Fault* FaultyFileSystem::enter(FsOp op, const std::string& path) {
  // Calls that go on to fail are counted too. The local copy keeps this call's number even if a
  // hook makes further calls of the same operation through this object.
  int count = ++counts_[static_cast<std::size_t>(op)];
  trace_.push_back({op, path});
  // Hooks run before the fault lookup, so a hook can still plan a fault for the very call it
  // interrupts.
  for (const Hook& hook : hooks_)
    if (hook.op == op && hook.nth == count) hook.run();
  // The result points into faults_, so it holds only until another fault is planned.
  for (const Fault& fault : faults_)
    if (fault.op == op && fault.nth == count) return &fault;
  return nullptr;
}

// Gives an empty path for a handle that open_ does not hold, such as one already closed.
std::string FaultyFileSystem::pathOf(FileHandle fd) const {
  for (const auto& [open, path] : open_)
    if (open == fd) return path;
  return "";
}

IoError FaultyFileSystem::openForReading(const std::string& path, FileHandle* fd) {
  if (const Fault* fault = enter(FsOp::kOpenForReading, path)) return fault->error;
  const IoError error = real_.openForReading(path, fd);
  if (!error) noteOpened(*fd, path);
  return error;
}

int FaultyFileSystem::read(FileHandle fd, void* buffer, std::size_t size, std::size_t* got) {
  if (const Fault* fault = enter(FsOp::kRead, pathOf(fd))) return fault->error;
  // With a limit of 7, a request for 100 bytes asks the real file for 7, and a request for 3 stays
  // at 3.
  if (readLimit_ != 0) size = std::min(size, readLimit_);
  return real_.read(fd, buffer, size, got);
}

int FaultyFileSystem::size(FileHandle fd, std::uint64_t* bytes) {
  if (const Fault* fault = enter(FsOp::kSize, pathOf(fd))) return fault->error;
  return real_.size(fd, bytes);
}

int FaultyFileSystem::createExclusive(const std::string& path, FileHandle* fd) {
  if (const Fault* fault = enter(FsOp::kCreateExclusive, path)) return fault->error;
  int error = real_.createExclusive(path, fd);
  if (error == 0) noteOpened(*fd, path);
  return error;
}

int FaultyFileSystem::write(FileHandle fd, const void* bytes, std::size_t size,
                            std::size_t* written) {
  if (const Fault* fault = enter(FsOp::kWrite, pathOf(fd))) {
    // A planned short write reports success but leaves the file and its total in written_
    // unchanged.
    if (!fault->shortWrite) return fault->error;
    *written = 0;
    return 0;
  }
  if (writeLimit_ != 0) size = std::min(size, writeLimit_);
  int error = real_.write(fd, bytes, size, written);
  if (error == 0) {
    // Adds what was really written, not what was asked for. With a limit of 10, a caller that
    // keeps retrying a 25-byte write adds 10, 10 and 5.
    auto entry = std::find_if(written_.begin(), written_.end(),
                              [fd](const auto& e) { return e.first == fd; });
    if (entry == written_.end()) entry = written_.insert(written_.end(), {fd, 0});
    entry->second += *written;
  }
  return error;
}

int FaultyFileSystem::startWriteback(FileHandle fd, std::uint64_t offset, std::uint64_t length) {
  std::uint64_t before = 0;
  for (const auto& [file, bytes] : written_)
    if (file == fd) before = bytes;
  // Recorded before enter(), so that a request which then fails is kept too. The total is 0 if
  // nothing has been written through this handle.
  writebacks_.push_back({offset, length, before});
  if (const Fault* fault = enter(FsOp::kStartWriteback, pathOf(fd))) return fault->error;
  return real_.startWriteback(fd, offset, length);
}

int FaultyFileSystem::sync(FileHandle fd) {
  if (const Fault* fault = enter(FsOp::kSync, pathOf(fd))) return fault->error;
  return real_.sync(fd);
}

int FaultyFileSystem::close(FileHandle fd) {
  // The fault is held back rather than returned at once, because the real descriptor must be
  // closed either way.
  const Fault* fault = enter(FsOp::kClose, pathOf(fd));
  // As on Linux, the descriptor is gone even when close reports an error.
  int error = real_.close(fd);
  // The system may give the same descriptor number to the next file opened, which would otherwise
  // inherit this file's byte total and path.
  written_.erase(std::remove_if(written_.begin(), written_.end(),
                                [fd](const auto& entry) { return entry.first == fd; }),
                 written_.end());
  open_.erase(std::remove_if(open_.begin(), open_.end(),
                             [fd](const auto& entry) { return entry.first == fd; }),
              open_.end());
  return fault != nullptr ? fault->error : error;
}

IoError FaultyFileSystem::rename(const std::string& from, const std::string& to) {
  if (const Fault* fault = enter(FsOp::kRename, to)) return fault->error;
  return real_.rename(from, to);
}

IoError FaultyFileSystem::linkFile(const std::string& existing, const std::string& path) {
  if (const Fault* fault = enter(FsOp::kLinkFile, existing)) return fault->error;
  if (linkless_) return {0, IoFault::kNotSupported};
  return real_.linkFile(existing, path);
}

int FaultyFileSystem::moveAside(const std::string& from, const std::string& path) {
  if (const Fault* fault = enter(FsOp::kMoveAside, from)) return fault->error;
  return real_.moveAside(from, path);
}

int FaultyFileSystem::remove(const std::string& path) {
  if (const Fault* fault = enter(FsOp::kRemove, path)) return fault->error;
  return real_.remove(path);
}

ReplaceObstacle FaultyFileSystem::obstacleToReplacing(const std::string& path) {
  enter(FsOp::kObstacleToReplacing, path);
  return real_.obstacleToReplacing(path);
}

IoError FaultyFileSystem::awaitReplaceable(std::span<const std::string> targets, ReplaceWait& wait,
                                           std::size_t* which) {
  for (std::size_t i = 0; i < targets.size(); ++i)
    if (const Fault* fault = enter(FsOp::kAwaitReplaceable, targets[i])) {
      *which = i;
      return fault->error;
    }
  return real_.awaitReplaceable(targets, wait, which);
}

int FaultyFileSystem::openDirectory(const std::string& path, FileHandle* directory) {
  if (const Fault* fault = enter(FsOp::kOpenDirectory, path)) return fault->error;
  int error = real_.openDirectory(path, directory);
  if (error == 0 && *directory != kNoFile) noteOpened(*directory, path);
  return error;
}

int FaultyFileSystem::syncDirectory(FileHandle directory) {
  if (const Fault* fault = enter(FsOp::kSyncDirectory, pathOf(directory))) return fault->error;
  return real_.syncDirectory(directory);
}

int FaultyFileSystem::sameFile(FileHandle fd, const std::string& path, bool* same) {
  if (const Fault* fault = enter(FsOp::kSameFile, path)) return fault->error;
  return real_.sameFile(fd, path, same);
}

// There is no error to return, so a planned fault has no effect here, but hooks still run.
void FaultyFileSystem::waitForWriter() { enter(FsOp::kWaitForWriter, ""); }

// A hint: a fault planted on it has nothing to fail.
void FaultyFileSystem::releaseCached(const std::string& path) {
  if (enter(FsOp::kReleaseCached, path) == nullptr) real_.releaseCached(path);
}

IoError FaultyFileSystem::createTemporary(const std::string& target, FileHandle* fd) {
  if (const Fault* fault = enter(FsOp::kCreateTemporary, target)) return fault->error;
  if (!unnamed_) return {0, IoFault::kNotSupported};
  const IoError error = real_.createTemporary(target, fd);
  if (!error) noteOpened(*fd, target);
  return error;
}

int FaultyFileSystem::nameTemporary(FileHandle fd, const std::string& path) {
  if (const Fault* fault = enter(FsOp::kNameTemporary, path)) return fault->error;
  int error = real_.nameTemporary(fd, path);
  // Until now the handle was listed under its target path. From here on its calls are traced under
  // the name it was given.
  if (error == 0)
    for (auto& [open, name] : open_)
      if (open == fd) name = path;
  return error;
}

int FaultyFileSystem::lockExclusive(FileHandle fd, bool* locked) {
  if (const Fault* fault = enter(FsOp::kLockExclusive, pathOf(fd))) return fault->error;
  return real_.lockExclusive(fd, locked);
}

int FaultyFileSystem::visitNames(const std::string& directory, std::string_view pattern,
                                 NameVisitor& visitor) {
  if (const Fault* fault = enter(FsOp::kVisitNames, directory)) return fault->error;
  return real_.visitNames(directory, pattern, visitor);
}

int FaultyFileSystem::identity(FileHandle fd, FileIdentity* identity) {
  if (const Fault* fault = enter(FsOp::kIdentity, pathOf(fd))) return fault->error;
  return real_.identity(fd, identity);
}

IoError FaultyFileSystem::openUnfollowed(const std::string& path, FileHandle* fd) {
  if (const Fault* fault = enter(FsOp::kOpenUnfollowed, path)) return fault->error;
  const IoError error = real_.openUnfollowed(path, fd);
  if (!error) noteOpened(*fd, path);
  return error;
}

int FaultyFileSystem::ownedByUser(FileHandle fd, bool* owned) {
  const std::string path = pathOf(fd);
  if (const Fault* fault = enter(FsOp::kOwnedByUser, path)) return fault->error;
  if (std::find(othersFiles_.begin(), othersFiles_.end(), path) != othersFiles_.end()) {
    *owned = false;
    return 0;
  }
  return real_.ownedByUser(fd, owned);
}

int FaultyFileSystem::lockRun(const std::string& path, FileHandle* lock, RunLockState* state) {
  if (const Fault* fault = enter(FsOp::kLockRun, path)) return fault->error;
  int error = real_.lockRun(path, lock, state);
  if (error == 0 && *lock != kNoFile) noteOpened(*lock, path);
  return error;
}

int FaultyFileSystem::unlockRun(const std::string& path, FileHandle lock) {
  // Dropped before enter(), so the lock no longer counts as open whether the call fails or not,
  // nor while a hook runs.
  open_.erase(std::remove_if(open_.begin(), open_.end(),
                             [&](const auto& entry) { return entry.first == lock; }),
              open_.end());
  if (const Fault* fault = enter(FsOp::kUnlockRun, path)) {
    // The real lock is released even when failure is reported, so a planned fault does not leave
    // it held. The real result is dropped.
    real_.unlockRun(path, lock);
    return fault->error;
  }
  return real_.unlockRun(path, lock);
}

void FaultyFileSystem::waitForOtherRun() { enter(FsOp::kWaitForOtherRun, ""); }

int FaultyFileSystem::duplicate(FileHandle fd, FileHandle* copy) {
  const std::string path = pathOf(fd);
  if (const Fault* fault = enter(FsOp::kDuplicate, path)) return fault->error;
  int error = real_.duplicate(fd, copy);
  if (error == 0) noteOpened(*copy, path);
  return error;
}

}  // namespace quorl::testing
