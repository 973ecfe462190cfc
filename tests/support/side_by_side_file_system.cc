#include "support/side_by_side_file_system.h"

#include <algorithm>

namespace quorl::testing {
namespace {

constexpr std::size_t kPasses = 3;
constexpr std::size_t kCalls = 7;

// The pass a bulletin's path (its target's or its temporary's) belongs to,
// by its extension; kPasses for any other file.
std::size_t passOfPath(const std::string& path) {
  const std::string name = path.substr(fileNameStart(path));
  const char* extensions[] = {".ANS", ".ASC", ".AVT"};
  for (std::size_t pass = 0; pass < kPasses; ++pass)
    if (name.find(extensions[pass]) != std::string::npos) return pass;
  return kPasses;
}

}  // namespace

SideBySideFileSystem::SideBySideFileSystem(bool sideBySide)
    : real_(platformFileSystem()),
      sideBySide_(sideBySide),
      hasClosed_(kPasses, false),
      logReads_(kPasses, 0),
      counts_(kPasses * kCalls, 0) {}

void SideBySideFileSystem::fail(std::size_t pass, Call call, int nth, int error) {
  faults_.push_back({pass, call, nth, error});
}

void SideBySideFileSystem::beforeLogOpen(std::size_t pass, std::function<void()> hook) {
  hooks_.push_back({pass, false, std::move(hook)});
}

void SideBySideFileSystem::beforeFirstLogRead(std::size_t pass, std::function<void()> hook) {
  hooks_.push_back({pass, true, std::move(hook)});
}

std::size_t SideBySideFileSystem::threads() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

std::size_t SideBySideFileSystem::openDescriptors() const {
  std::lock_guard lock(mutex_);
  return open_.size();
}

std::size_t SideBySideFileSystem::passOfCaller() {
  const std::thread::id self = std::this_thread::get_id();
  threads_.insert(self);
  for (const auto& [thread, pass] : passes_)
    if (thread == self) return pass;
  return 0;
}

const SideBySideFileSystem::Fault* SideBySideFileSystem::enter(Call call, std::size_t* pass) {
  std::lock_guard lock(mutex_);
  *pass = passOfCaller();
  const int count = ++counts_[*pass * kCalls + static_cast<std::size_t>(call)];
  for (const Fault& fault : faults_)
    if (fault.pass == *pass && fault.call == call && fault.nth == count) return &fault;
  return nullptr;
}

void SideBySideFileSystem::noteBulletin(const std::string& path) {
  const std::size_t pass = passOfPath(path);
  if (pass == kPasses) return;
  std::lock_guard lock(mutex_);
  const std::thread::id self = std::this_thread::get_id();
  threads_.insert(self);
  for (auto& [thread, own] : passes_)
    if (thread == self) {
      own = pass;
      return;
    }
  passes_.emplace_back(self, pass);
}

void SideBySideFileSystem::opened(FileHandle file, bool log) {
  std::lock_guard lock(mutex_);
  open_.emplace_back(file, log);
}

bool SideBySideFileSystem::isLog(FileHandle file) {
  std::lock_guard lock(mutex_);
  for (const auto& [open, log] : open_)
    if (open == file) return log;
  return false;
}

void SideBySideFileSystem::runHooks(std::size_t pass, bool atRead) {
  for (const Hook& hook : hooks_) {
    if (hook.pass != pass || hook.atRead != atRead) continue;
    if (atRead) {
      std::unique_lock lock(mutex_);
      closed_.wait(lock, [&] {
        return std::all_of(hasClosed_.begin(), hasClosed_.begin() + static_cast<long>(pass),
                           [](bool closed) { return closed; });
      });
    }
    hook.run();
  }
}

IoError SideBySideFileSystem::openForReading(const std::string& path, FileHandle* file) {
  std::size_t pass = 0;
  {
    std::lock_guard lock(mutex_);
    pass = passOfCaller();
  }
  runHooks(pass, false);
  if (const Fault* fault = enter(Call::kLogOpen, &pass)) return fault->error;
  const IoError error = real_.openForReading(path, file);
  if (!error) opened(*file, true);
  return error;
}

int SideBySideFileSystem::read(FileHandle file, void* buffer, std::size_t size, std::size_t* got) {
  if (isLog(file)) {
    std::size_t pass = 0;
    {
      std::lock_guard lock(mutex_);
      pass = passOfCaller();
    }
    bool first = false;
    {
      std::lock_guard lock(mutex_);
      first = logReads_[pass]++ == 0;
    }
    if (first) runHooks(pass, true);
    if (const Fault* fault = enter(Call::kLogRead, &pass)) return fault->error;
    if (enter(Call::kLogEnd, &pass) != nullptr) {
      *got = 0;
      return 0;
    }
  }
  return real_.read(file, buffer, size, got);
}

int SideBySideFileSystem::size(FileHandle file, std::uint64_t* bytes) {
  std::size_t pass = 0;
  if (isLog(file))
    if (const Fault* fault = enter(Call::kLogSize, &pass)) return fault->error;
  return real_.size(file, bytes);
}

IoError SideBySideFileSystem::createTemporary(const std::string& target, FileHandle* file) {
  noteBulletin(target);
  std::size_t pass = 0;
  if (const Fault* fault = enter(Call::kCreate, &pass)) return fault->error;
  const IoError error = real_.createTemporary(target, file);
  if (!error) opened(*file, false);
  return error;
}

int SideBySideFileSystem::createExclusive(const std::string& path, FileHandle* file) {
  noteBulletin(path);
  std::size_t pass = 0;
  if (const Fault* fault = enter(Call::kCreate, &pass)) return fault->error;
  const int error = real_.createExclusive(path, file);
  if (error == 0) opened(*file, false);
  return error;
}

IoError SideBySideFileSystem::openUnfollowed(const std::string& path, FileHandle* file) {
  const IoError error = real_.openUnfollowed(path, file);
  if (!error) opened(*file, false);
  return error;
}

int SideBySideFileSystem::lockRun(const std::string& path, FileHandle* lock, RunLockState* state) {
  const int error = real_.lockRun(path, lock, state);
  if (error == 0 && *state == RunLockState::kTaken) opened(*lock, false);
  return error;
}

int SideBySideFileSystem::unlockRun(const std::string& path, FileHandle lock) {
  {
    std::lock_guard guard(mutex_);
    std::erase_if(open_, [&](const auto& open) { return open.first == lock; });
  }
  return real_.unlockRun(path, lock);
}

int SideBySideFileSystem::duplicate(FileHandle file, FileHandle* copy) {
  const int error = real_.duplicate(file, copy);
  if (error == 0) opened(*copy, false);
  return error;
}

int SideBySideFileSystem::write(FileHandle file, const void* bytes, std::size_t size,
                                std::size_t* written) {
  std::size_t pass = 0;
  if (const Fault* fault = enter(Call::kWrite, &pass)) return fault->error;
  return real_.write(file, bytes, size, written);
}

int SideBySideFileSystem::close(FileHandle file) {
  bool log = false;
  {
    std::lock_guard lock(mutex_);
    const auto at = std::find_if(open_.begin(), open_.end(),
                                 [&](const auto& open) { return open.first == file; });
    if (at != open_.end()) {
      log = at->second;
      open_.erase(at);
    }
  }
  if (log) {
    std::size_t pass = 0;
    const Fault* fault = enter(Call::kLogClose, &pass);
    {
      std::lock_guard lock(mutex_);
      hasClosed_[pass] = true;
    }
    closed_.notify_all();
    if (fault != nullptr) {
      static_cast<void>(real_.close(file));
      return fault->error;
    }
  }
  return real_.close(file);
}

}  // namespace quorl::testing
