#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "io/file_system.h"

namespace quorl {
namespace {

class PosixFileSystem final : public FileSystem {
 public:
  int openForReading(const std::string& path, FileHandle* fd) override {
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

  int read(FileHandle fd, void* buffer, std::size_t size, std::size_t* got) override {
    ssize_t n;
    do n = ::read(static_cast<int>(fd), buffer, size);
    while (n < 0 && errno == EINTR);
    if (n < 0) return errno;
    *got = static_cast<std::size_t>(n);
    return 0;
  }

  int size(FileHandle fd, std::uint64_t* bytes) override {
    struct stat info;
    if (::fstat(static_cast<int>(fd), &info) != 0) return errno;
    *bytes = static_cast<std::uint64_t>(info.st_size);
    return 0;
  }

  int createExclusive(const std::string& path, FileHandle* fd) override {
    int result;
    do result = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                       0666);
    while (result < 0 && errno == EINTR);
    if (result < 0) return errno;
    *fd = result;
    return 0;
  }

  int write(FileHandle fd, const void* bytes, std::size_t size,
            std::size_t* written) override {
    ssize_t n;
    do n = ::write(static_cast<int>(fd), bytes, size);
    while (n < 0 && errno == EINTR);
    if (n < 0) return errno;
    *written = static_cast<std::size_t>(n);
    return 0;
  }

  int sync(FileHandle fd) override {
    int result;
    do result = ::fsync(static_cast<int>(fd));
    while (result < 0 && errno == EINTR);
    return result < 0 ? errno : 0;
  }

  int startWriteback(FileHandle fd, std::uint64_t offset, std::uint64_t length) override {
    int result;
    do result = ::sync_file_range(static_cast<int>(fd), static_cast<off_t>(offset),
                                  static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
    while (result < 0 && errno == EINTR);
    return result < 0 ? errno : 0;
  }

  // Not retried: on Linux the descriptor is gone even when close reports
  // EINTR, and a retry could close a descriptor opened meanwhile.
  int close(FileHandle fd) override {
    return ::close(static_cast<int>(fd)) < 0 && errno != EINTR ? errno : 0;
  }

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

FileSystem& platformFileSystem() {
  static PosixFileSystem instance;
  return instance;
}

bool isNameTaken(int error) { return error == EEXIST; }

std::size_t fileNameStart(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

void removeFileFromSignalHandler(const char* path) noexcept { ::unlink(path); }

}  // namespace quorl
