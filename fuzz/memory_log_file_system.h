// A read-only file system holding one caller log in memory, for the fuzzer
// and the benchmarks. Reads can be cut into small, uneven pieces, as a pipe
// or a network file system may deliver them, so that the reader's block
// handling meets every boundary.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "callerlog/file_system.h"

namespace quorl::fuzzing {

class MemoryLogFileSystem final : public FileSystem {
 public:
  /// The log is the bytes of the file at path; it is not copied. Each read
  /// gives at most the next of chunks (cycling), or all it is asked for when
  /// chunks is empty.
  MemoryLogFileSystem(std::string path, std::string_view log,
                      std::span<const std::size_t> chunks = {})
      : path_(std::move(path)), log_(log), chunks_(chunks) {}

  int openHandles() const { return openHandles_; }
  int opens() const { return opens_; }

  int openForReading(const std::string& path, int* fd) override {
    if (path != path_) return ENOENT;
    if (openHandles_ != 0) return EMFILE;  // the reader holds one at a time
    ++openHandles_;
    ++opens_;
    position_ = 0;
    *fd = kFd;
    return 0;
  }

  int read(int fd, void* buffer, std::size_t size, std::size_t* got) override {
    if (fd != kFd || openHandles_ == 0) return EBADF;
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

  int close(int fd) override {
    if (fd != kFd || openHandles_ == 0) return EBADF;
    --openHandles_;
    return 0;
  }

  // Nothing is ever written here.
  int createExclusive(const std::string&, int*) override { return EROFS; }
  int write(int, const void*, std::size_t, std::size_t*) override { return EROFS; }
  int sync(int) override { return EROFS; }
  int rename(const std::string&, const std::string&) override { return EROFS; }
  int remove(const std::string&) override { return EROFS; }
  int syncDirectory(const std::string&) override { return EROFS; }

 private:
  static constexpr int kFd = 3;
  std::string path_;
  std::string_view log_;
  std::span<const std::size_t> chunks_;
  std::size_t nextChunk_ = 0;
  std::size_t position_ = 0;
  int openHandles_ = 0;
  int opens_ = 0;
};

}  // namespace quorl::fuzzing
