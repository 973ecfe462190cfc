// A file system in memory, for the fuzzer, the benchmark and tests: one
// caller log (not copied) and the bulletins written through it. Reads of the
// log can be cut into small, uneven pieces, as a pipe or a network file
// system may deliver them, so that the reader's block handling meets every
// boundary. Header-only, so the fuzzer builds it with its own flags.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/file_system.h"

namespace quorl::testing {

class MemoryFileSystem final : public FileSystem {
 public:
  /// The log is the bytes of the file at logPath. Each read gives at most
  /// the next of chunks (cycling), or all it is asked for when chunks is
  /// empty. With keepBulletins false, written bytes are only counted.
  MemoryFileSystem(std::string logPath, std::string_view log,
                   std::span<const std::size_t> chunks = {}, bool keepBulletins = true)
      : logPath_(std::move(logPath)), log_(log), chunks_(chunks), keep_(keepBulletins) {}

  int openHandles() const { return logOpen_ + static_cast<int>(writing_.size()); }
  int logOpens() const { return logOpens_; }
  std::size_t bytesWritten() const { return written_; }
  /// The finished bulletins by path, and the unfinished ones by their
  /// temporary path once they have one.
  const std::map<std::string, std::string>& files() const { return files_; }

  int openForReading(const std::string& path, FileHandle* file) override {
    if (path != logPath_) return ENOENT;
    if (logOpen_) return EMFILE;  // the reader holds one at a time
    logOpen_ = true;
    ++logOpens_;
    position_ = 0;
    *file = kLog;
    return 0;
  }

  int read(FileHandle file, void* buffer, std::size_t size, std::size_t* got) override {
    if (file != kLog || !logOpen_) return EBADF;
    std::size_t n = std::min(size, log_.size() - position_);
    if (!chunks_.empty()) {
      n = std::min(n, chunks_[nextChunk_]);
      nextChunk_ = (nextChunk_ + 1) % chunks_.size();
    }
    std::memcpy(buffer, log_.data() + position_, n);
    position_ += n;
    *got = n;
    return 0;
  }

  int size(FileHandle file, std::uint64_t* bytes) override {
    if (file == kLog && logOpen_) {
      *bytes = log_.size();
      return 0;
    }
    auto open = writing_.find(file);
    if (open == writing_.end()) return EBADF;
    *bytes = contents(open).size();
    return 0;
  }

  int sameFile(FileHandle file, const std::string& path, bool* same) override {
    if (file != kLog || !logOpen_) return EBADF;
    *same = path == logPath_;
    return 0;
  }

  void waitForWriter() override {}

  // Unnamed files are kept by handle until they get a name.
  int createTemporary(const std::string&, FileHandle* file) override {
    *file = nextHandle_++;
    writing_[*file] = "";
    unnamed_[*file];
    return 0;
  }

  int nameTemporary(FileHandle file, const std::string& path) override {
    auto open = writing_.find(file);
    if (open == writing_.end() || !open->second.empty()) return EBADF;
    if (path == logPath_ || files_.count(path) != 0) return EEXIST;
    files_[path] = std::move(unnamed_[file]);
    unnamed_.erase(file);
    open->second = path;
    return 0;
  }

  int lockExclusive(FileHandle, bool* locked) override {
    *locked = true;
    return 0;
  }

  int listDirectory(const std::string& directory, std::vector<std::string>* names) override {
    names->clear();
    const std::string prefix = directory + "/";
    for (const auto& [path, bytes] : files_)
      if (path.starts_with(prefix) && path.find('/', prefix.size()) == std::string::npos)
        names->push_back(path.substr(prefix.size()));
    return 0;
  }

  int createExclusive(const std::string& path, FileHandle* file) override {
    if (path == logPath_ || files_.count(path) != 0) return EEXIST;
    files_[path];
    *file = nextHandle_++;
    writing_[*file] = path;
    return 0;
  }

  int write(FileHandle file, const void* bytes, std::size_t size, std::size_t* written) override {
    auto open = writing_.find(file);
    if (open == writing_.end()) return EBADF;
    if (keep_) contents(open).append(static_cast<const char*>(bytes), size);
    written_ += size;
    *written = size;
    return 0;
  }

  int sync(FileHandle file) override { return writing_.count(file) != 0 ? 0 : EBADF; }

  int close(FileHandle file) override {
    if (file == kLog && logOpen_) {
      logOpen_ = false;
      return 0;
    }
    unnamed_.erase(file);
    return writing_.erase(file) != 0 ? 0 : EBADF;
  }

  int rename(const std::string& from, const std::string& to) override {
    auto node = files_.extract(from);
    if (node.empty()) return ENOENT;
    if (to == logPath_) return EACCES;  // the log is read-only here
    node.key() = to;
    files_.insert_or_assign(to, std::move(node.mapped()));
    return 0;
  }

  int remove(const std::string& path) override { return files_.erase(path) != 0 ? 0 : ENOENT; }

  int syncDirectory(const std::string&) override { return 0; }

 private:
  static constexpr FileHandle kLog = 3;

  std::string& contents(std::map<FileHandle, std::string>::iterator open) {
    return open->second.empty() ? unnamed_[open->first] : files_[open->second];
  }

  std::string logPath_;
  std::string_view log_;
  std::span<const std::size_t> chunks_;
  bool keep_;
  std::size_t nextChunk_ = 0;
  std::size_t position_ = 0;
  bool logOpen_ = false;
  int logOpens_ = 0;
  FileHandle nextHandle_ = 4;
  std::map<FileHandle, std::string> writing_;
  std::map<std::string, std::string> files_;
  std::map<FileHandle, std::string> unnamed_;
  std::size_t written_ = 0;
};

}  // namespace quorl::testing
