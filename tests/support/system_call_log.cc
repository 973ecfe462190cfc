// A library a test preloads into the built program (LD_PRELOAD), so that
// the test sees the system calls that make a run durable, not only the
// file system's calls that should make them: each fsync, fdatasync and
// renameat is made as asked, and first written as a line to the file
// that QUORL_SYSTEM_CALL_LOG names, with the paths it is about:
//   fsync PATH | fdatasync PATH | renameat FROM TO
// A descriptor's path is what /proc/self/fd says of it. The program's
// waits for a writer and for another run are written down the same way,
// before each wait, so that a test counts the waits a run made rather than
// timing it:
//   nanosleep
// With QUORL_LOCK_BEING_REMOVED set, the first look at a run lock by its
// name sees it as in the moment its run removes it: a file with no name
// left (a link count of 0).
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace {

std::string pathOf(int fd) {
  char link[64];
  char path[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, sizeof path);
  return length < 0 ? "?" : std::string(path, static_cast<std::size_t>(length));
}

std::string pathAt(int directory, const char* name) {
  if (name[0] == '/') return name;
  return (directory == AT_FDCWD ? std::string(".") : pathOf(directory)) + "/" + name;
}

// One write per line, appended, so that the lines of two threads never mix.
void note(const std::string& line) {
  const char* log = getenv("QUORL_SYSTEM_CALL_LOG");
  if (log == nullptr) return;
  const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string whole = line + "\n";
  [[maybe_unused]] const ssize_t written = write(fd, whole.data(), whole.size());
  close(fd);
}

template <typename Function>
Function* next(const char* name) {
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
  static auto* real = next<int(int)>("fsync");
  note("fsync " + pathOf(fd));
  return real(fd);
}

extern "C" int fdatasync(int fd) {
  static auto* real = next<int(int)>("fdatasync");
  note("fdatasync " + pathOf(fd));
  return real(fd);
}

extern "C" int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) {
  static auto* real = next<int(int, const char*, int, const char*)>("renameat");
  note("renameat " + pathAt(fromDirectory, from) + " " + pathAt(toDirectory, to));
  return real(fromDirectory, from, toDirectory, to);
}

// The waits for a writer and for another run.
extern "C" int nanosleep(const timespec* length, timespec* left) {
  static auto* real = next<int(const timespec*, timespec*)>("nanosleep");
  note("nanosleep");
  return real(length, left);
}

extern "C" int fstatat(int directory, const char* name, struct stat* info, int flags) {
  static auto* real = next<int(int, const char*, struct stat*, int)>("fstatat");
  static bool seen = false;
  const int result = real(directory, name, info, flags);
  const std::size_t length = strlen(name);
  constexpr char kLock[] = ".quorl-lock";
  if (result == 0 && !seen && getenv("QUORL_LOCK_BEING_REMOVED") != nullptr &&
      (flags & AT_SYMLINK_NOFOLLOW) != 0 && length >= sizeof kLock - 1 &&
      strcmp(name + length - (sizeof kLock - 1), kLock) == 0) {
    seen = true;
    info->st_nlink = 0;
  }
  return result;
}
