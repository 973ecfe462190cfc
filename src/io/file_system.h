// The operating-system file calls that reading the caller log and writing
// the bulletins make. Abstract so that tests can fail any one of them, and
// so that each platform supplies its own implementation in a file of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quorl {

/// An open file: a descriptor on POSIX, a HANDLE on Windows.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

/// Each call gives 0 on success or the platform's error code for the failure
/// (errno on POSIX).
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual int openForReading(const std::string& path, FileHandle* file) = 0;
  /// Fills *got with the bytes read; 0 at the end of the file.
  virtual int read(FileHandle file, void* buffer, std::size_t size,
                   std::size_t* got) = 0;
  /// The file's length in bytes now.
  virtual int size(FileHandle file, std::uint64_t* bytes) = 0;
  /// Creates a new file that must not exist yet, with mode 0666 less umask.
  virtual int createExclusive(const std::string& path, FileHandle* file) = 0;
  /// Fills *written with the bytes written, which may be fewer than asked.
  virtual int write(FileHandle file, const void* bytes, std::size_t size,
                    std::size_t* written) = 0;
  virtual int sync(FileHandle file) = 0;
  /// Asks the system to start writing the given bytes of the file to its
  /// disk, without waiting for them: a hint, so that a later sync has less
  /// left to do. It promises nothing itself; only sync does. Where a
  /// platform has no such call it does nothing.
  virtual int startWriteback(FileHandle, std::uint64_t /*offset*/, std::uint64_t /*length*/) {
    return 0;
  }
  virtual int close(FileHandle file) = 0;
  /// Replaces `to` by `from` in one step.
  virtual int rename(const std::string& from, const std::string& to) = 0;
  virtual int remove(const std::string& path) = 0;
  /// Makes a rename in the directory durable.
  virtual int syncDirectory(const std::string& directory) = 0;
};

/// The platform's own file system (POSIX calls retried on EINTR on Linux).
FileSystem& platformFileSystem();

/// True for the error createExclusive gives when the name is taken (EEXIST
/// on POSIX, ERROR_FILE_EXISTS on Windows), so another name can be tried.
bool isNameTaken(int error);

/// Where the last component of a path starts: just after its last
/// separator ('/' on POSIX; '/', '\\' or a drive's ':' on Windows), or 0.
std::size_t fileNameStart(const std::string& path);

/// Removes the file at `path` with nothing but system calls, so that a
/// signal handler (or on Windows the console control handler) may call it;
/// errors are ignored.
void removeFileFromSignalHandler(const char* path) noexcept;

}  // namespace quorl
