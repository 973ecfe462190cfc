// The operating-system file calls that reading the caller log and writing
// the bulletins make. Abstract so that tests can fail any one of them.
#pragma once

#include <cstddef>
#include <string>

namespace quorl {

/// Each call gives 0 on success or the errno of the failure.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual int openForReading(const std::string& path, int* fd) = 0;
  /// Fills *got with the bytes read; 0 at the end of the file.
  virtual int read(int fd, void* buffer, std::size_t size, std::size_t* got) = 0;
  /// Creates a new file that must not exist yet, with mode 0666 less umask.
  virtual int createExclusive(const std::string& path, int* fd) = 0;
  /// Fills *written with the bytes written, which may be fewer than asked.
  virtual int write(int fd, const void* bytes, std::size_t size,
                    std::size_t* written) = 0;
  virtual int sync(int fd) = 0;
  virtual int close(int fd) = 0;
  virtual int rename(const std::string& from, const std::string& to) = 0;
  virtual int remove(const std::string& path) = 0;
  /// Makes a rename in the directory durable.
  virtual int syncDirectory(const std::string& directory) = 0;
};

/// The real thing: plain POSIX calls, retried on EINTR.
FileSystem& posixFileSystem();

}  // namespace quorl
