// The program itself on a short clock, so that a test of the whole program
// need not sit through its waits:
//   quick_quorl TIMES CALLER-LOG BASE-NAME
// runs the real file system and the real console, but every wait for a
// writer or another run and every pause on the console lasts a TIMESth of
// its real length: the second a partial last record is given, the run
// lock's 30 seconds and the title picture's three seconds included. A test
// whose point is a wait itself runs quorl. With QUORL_HELD_PAUSE_FD=N in
// its environment, N being a socket, a pause sends a byte on it as it
// begins and lasts until a byte (or the end) comes back: the test that
// holds the other end ends it when it has seen what it looks for. With
// QUORL_HELD_WAIT_FD=N, each wait for a writer or another run does the same
// on that socket, its byte saying which ('w' or 'r'): it lasts until the
// test has done what the wait is for.
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "console/console.h"
#include "console/posix_console.h"
#include "driver/process.h"
#include "io/posix_file_system.h"

namespace {

using quorl::FileHandle;
using quorl::IoError;

// The descriptor a test names in `variable`, or -1.
int heldDescriptor(const char* variable) {
  const char* fd = std::getenv(variable);
  return fd == nullptr ? -1 : std::atoi(fd);
}

class QuickFileSystem final : public quorl::FileSystem {
 public:
  QuickFileSystem(int times, int heldFd)
      : real_(quorl::platformFileSystem()), times_(times), heldFd_(heldFd) {}

  void waitForWriter() override { wait('w'); }
  void waitForOtherRun() override { wait('r'); }

  IoError openForReading(const std::string& path, FileHandle* file) override {
    return real_.openForReading(path, file);
  }
  int read(FileHandle file, void* buffer, std::size_t size, std::size_t* got) override {
    return real_.read(file, buffer, size, got);
  }
  int size(FileHandle file, std::uint64_t* bytes) override { return real_.size(file, bytes); }
  int sameFile(FileHandle file, const std::string& path, bool* same) override {
    return real_.sameFile(file, path, same);
  }
  int identity(FileHandle file, quorl::FileIdentity* identity) override {
    return real_.identity(file, identity);
  }
  IoError createTemporary(const std::string& target, FileHandle* file) override {
    return real_.createTemporary(target, file);
  }
  int nameTemporary(FileHandle file, const std::string& path) override {
    return real_.nameTemporary(file, path);
  }
  int createExclusive(const std::string& path, FileHandle* file) override {
    return real_.createExclusive(path, file);
  }
  int lockExclusive(FileHandle file, bool* locked) override {
    return real_.lockExclusive(file, locked);
  }
  IoError openUnfollowed(const std::string& path, FileHandle* file) override {
    return real_.openUnfollowed(path, file);
  }
  int ownedByUser(FileHandle file, bool* owned) override { return real_.ownedByUser(file, owned); }
  int lockRun(const std::string& path, FileHandle* lock, quorl::RunLockState* state) override {
    return real_.lockRun(path, lock, state);
  }
  int unlockRun(const std::string& path, FileHandle lock) override {
    return real_.unlockRun(path, lock);
  }
  int duplicate(FileHandle file, FileHandle* copy) override { return real_.duplicate(file, copy); }
  int visitNames(const std::string& directory, std::string_view pattern,
                 quorl::NameVisitor& visitor) override {
    return real_.visitNames(directory, pattern, visitor);
  }
  int write(FileHandle file, const void* bytes, std::size_t size, std::size_t* written) override {
    return real_.write(file, bytes, size, written);
  }
  int sync(FileHandle file) override { return real_.sync(file); }
  int startWriteback(FileHandle file, std::uint64_t offset, std::uint64_t length) override {
    return real_.startWriteback(file, offset, length);
  }
  int close(FileHandle file) override { return real_.close(file); }
  quorl::ReplaceObstacle obstacleToReplacing(const std::string& path) override {
    return real_.obstacleToReplacing(path);
  }
  IoError rename(const std::string& from, const std::string& to) override {
    return real_.rename(from, to);
  }
  IoError awaitReplaceable(std::span<const std::string> targets, quorl::ReplaceWait& wait,
                           std::size_t* which) override {
    return real_.awaitReplaceable(targets, wait, which);
  }
  bool pauseForHeld(quorl::ReplaceWait& wait) override { return real_.pauseForHeld(wait); }
  IoError linkFile(const std::string& existing, const std::string& path) override {
    return real_.linkFile(existing, path);
  }
  int moveAside(const std::string& from, const std::string& path) override {
    return real_.moveAside(from, path);
  }
  int remove(const std::string& path) override { return real_.remove(path); }
  int openDirectory(const std::string& path, FileHandle* directory) override {
    return real_.openDirectory(path, directory);
  }
  int syncDirectory(FileHandle directory) override { return real_.syncDirectory(directory); }
  void releaseCached(const std::string& path) override { real_.releaseCached(path); }
  // The real size from which the later passes run beside the first: a
  // large log is run as the program runs it. The waits above are then
  // taken from several threads, but only the first pass waits for a writer.
  std::uint64_t overlapFrom() const override { return real_.overlapFrom(); }

 private:
  // `kind`: 'w' for a writer, 'r' for another run.
  void wait(char kind) {
    if (heldFd_ >= 0) {
      // The wait begins; the test's byte (or its socket's end) ends it.
      char byte;
      if (::send(heldFd_, &kind, 1, MSG_NOSIGNAL) == 1)
        while (::read(heldFd_, &byte, 1) < 0 && errno == EINTR) {
        }
      return;
    }
    const long nanoseconds = quorl::PosixFileSystem::kWaitMilliseconds * 1'000'000L / times_;
    timespec left{nanoseconds / 1'000'000'000L, nanoseconds % 1'000'000'000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }

  quorl::FileSystem& real_;
  int times_;
  int heldFd_;
};

// The real console, asked for pauses a TIMESth as long.
class QuickConsole final : public quorl::Console {
 public:
  QuickConsole(quorl::Console& real, int times)
      : Console(real.mode()), real_(real), times_(times) {}

 protected:
  Result doSetTextColour(int colour) override {
    real_.setTextColour(colour);
    return real_.takeFailure();
  }
  Result doClearScreen() override {
    real_.clearScreen();
    return real_.takeFailure();
  }
  Result doMoveCursor(int column, int row) override {
    real_.moveCursor(column, row);
    return real_.takeFailure();
  }
  Result doWriteText(std::string_view bytes) override {
    real_.writeText(bytes);
    return real_.takeFailure();
  }
  Result doWriteLineEnd() override {
    real_.writeLineEnd();
    return real_.takeFailure();
  }
  Result doShowCells(const quorl::ScreenCells& cells) override {
    real_.showCells(cells);
    return real_.takeFailure();
  }
  Result doPause(int milliseconds) override {
    // Never to nothing: a pause that is asked for still happens.
    real_.pause(milliseconds > 0 ? std::max(milliseconds / times_, 1) : milliseconds);
    return real_.takeFailure();
  }
  Result doFinish() override {
    real_.finish();
    return real_.takeFailure();
  }

 private:
  quorl::Console& real_;
  int times_;
};

// The pause the test ends: it says when it begins with a byte on the
// descriptor, and every sleep of it waits for the test's byte back. A
// signal cuts a sleep short as it would the real one.
class HeldPauseClock final : public quorl::PauseClock {
 public:
  explicit HeldPauseClock(int fd) : fd_(fd) {}
  int now(timespec* now) override {
    *now = {};
    return ::send(fd_, "", 1, MSG_NOSIGNAL) == 1 ? 0 : errno;
  }
  int sleepUntil(const timespec&) override {
    char byte;
    return ::read(fd_, &byte, 1) >= 0 ? 0 : errno;
  }

 private:
  int fd_;
};

}  // namespace

int main(int argc, char** argv) {
  const int times = argc < 2 ? 0 : std::atoi(argv[1]);
  if (times < 1) return 127;
  QuickFileSystem fs(times, heldDescriptor("QUORL_HELD_WAIT_FD"));
  const int heldPause = heldDescriptor("QUORL_HELD_PAUSE_FD");
  HeldPauseClock heldClock(heldPause);
  std::unique_ptr<quorl::Console> real =
      heldPause < 0 ? quorl::standardConsole()
                    : std::make_unique<quorl::PosixConsole>(1, 0, heldClock);
  QuickConsole console(*real, times);
  // The program sees its own name and the arguments after TIMES.
  argv[1] = argv[0];
  return quorl::runProcess(argc - 1, argv + 1, fs, console);
}
