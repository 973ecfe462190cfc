#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "callerlog/file_system.h"

namespace quorl {
namespace {

class PosixFileSystem final : public FileSystem {
 public:
  int openForReading(const std::string& path, int* fd) override {
    int result;
    do result = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (result < 0 && errno == EINTR);
    if (result < 0) return errno;
    // A directory opens for reading on POSIX but is no caller log.
    struct stat info;
    int error = ::fstat(result, &info) != 0 ? errno
                : S_ISDIR(info.st_mode)     ? EISDIR
                                            : 0;
    if (error != 0) {
      ::close(result);
      return error;
    }
    *fd = result;
    return 0;
  }

  int read(int fd, void* buffer, std::size_t size, std::size_t* got) override {
    ssize_t n;
    do n = ::read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    if (n < 0) return errno;
    *got = static_cast<std::size_t>(n);
    return 0;
  }

  int createExclusive(const std::string& path, int* fd) override {
    int result;
    do result = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                       0666);
    while (result < 0 && errno == EINTR);
    if (result < 0) return errno;
    *fd = result;
    return 0;
  }

  int write(int fd, const void* bytes, std::size_t size,
            std::size_t* written) override {
    ssize_t n;
    do n = ::write(fd, bytes, size);
    while (n < 0 && errno == EINTR);
    if (n < 0) return errno;
    *written = static_cast<std::size_t>(n);
    return 0;
  }

  int sync(int fd) override {
    int result;
    do result = ::fsync(fd);
    while (result < 0 && errno == EINTR);
    return result < 0 ? errno : 0;
  }

  // Not retried: on Linux the descriptor is gone even when close reports
  // EINTR, and a retry could close a descriptor opened meanwhile.
  int close(int fd) override { return ::close(fd) < 0 && errno != EINTR ? errno : 0; }

  int rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) < 0 ? errno : 0;
  }

  int remove(const std::string& path) override {
    return ::unlink(path.c_str()) < 0 ? errno : 0;
  }

  int syncDirectory(const std::string& directory) override {
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A directory one may write in but not read cannot be opened to sync;
    // the rename has been done all the same.
    if (fd < 0) return errno == EACCES ? 0 : errno;
    int error = 0;
    if (::fsync(fd) < 0) error = errno;
    ::close(fd);
    // Some file systems cannot sync a directory; the rename itself stands.
    return error == EINVAL ? 0 : error;
  }
};

}  // namespace

FileSystem& posixFileSystem() {
  static PosixFileSystem instance;
  return instance;
}

}  // namespace quorl
