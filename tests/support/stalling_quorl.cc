// The program itself, but its file system stops at one chosen call, so a
// test can signal it, or change its files, at a known point of a run:
//   stalling_quorl [--named] [--stop] [--fault] [--refuse M] [--beside] OPERATION N
//                  CALLER-LOG BASE-NAME
// stops at the Nth call of OPERATION (create, name, write, sync, rename,
// open, read, wait, or dropping: the removal of an old bulletin's second
// name on a thread of its own), before making it, or just after taking the
// run lock (locked), and says "stalled" on standard error. "created" and
// "named" stop just after a successful create or naming of a temporary
// file, before the program learns that it succeeded.
// "create" is the making of a bulletin's temporary file, named or not;
// "name" the naming of an unnamed one at its commit. It waits for a signal
// for good, or with --stop stops itself (SIGSTOP) and goes on when
// continued, or with --fault makes a real fault there (a write to an
// address nothing is mapped at, not null, which a sanitizer would take
// for its own finding), as a bug of the program's own would. With --named the
// file system has no unnamed files, as some do not. With --refuse its Mth
// rename fails with EACCES, as a folder's permissions can make it.
// "creating" stops just before a named temporary is made. With --beside
// the later passes run beside the first whatever the log's size, and a
// pass thread that meets the call waits there until a stop is being
// handled (at dropping, until one is held back), then goes on. Everything
// else is the real program.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bulletin/bulletin_file.h"
#include "driver/process.h"
#include "io/file_system.h"

namespace {

class StallingFileSystem final : public quorl::FileSystem {
 public:
  StallingFileSystem(std::string operation, int nth, bool named, bool stop, bool fault, int refused,
                     bool beside)
      : real_(quorl::platformFileSystem()),
        operation_(std::move(operation)),
        nth_(nth),
        named_(named),
        stop_(stop),
        fault_(fault),
        refused_(refused),
        beside_(beside) {}

  quorl::IoError openForReading(const std::string& path, quorl::FileHandle* file) override {
    at("open");
    return real_.openForReading(path, file);
  }
  int read(quorl::FileHandle file, void* buffer, std::size_t size, std::size_t* got) override {
    at("read");
    return real_.read(file, buffer, size, got);
  }
  int size(quorl::FileHandle file, std::uint64_t* bytes) override {
    return real_.size(file, bytes);
  }
  int sameFile(quorl::FileHandle file, const std::string& path, bool* same) override {
    return real_.sameFile(file, path, same);
  }
  int identity(quorl::FileHandle file, quorl::FileIdentity* identity) override {
    return real_.identity(file, identity);
  }
  quorl::IoError openUnfollowed(const std::string& path, quorl::FileHandle* file) override {
    return real_.openUnfollowed(path, file);
  }
  int ownedByUser(quorl::FileHandle file, bool* owned) override {
    return real_.ownedByUser(file, owned);
  }
  int lockRun(const std::string& path, quorl::FileHandle* lock,
              quorl::RunLockState* state) override {
    int error = real_.lockRun(path, lock, state);
    if (error == 0 && *state == quorl::RunLockState::kTaken) at("locked");
    return error;
  }
  int unlockRun(const std::string& path, quorl::FileHandle lock) override {
    return real_.unlockRun(path, lock);
  }
  void waitForOtherRun() override { real_.waitForOtherRun(); }
  int duplicate(quorl::FileHandle file, quorl::FileHandle* copy) override {
    return real_.duplicate(file, copy);
  }
  void waitForWriter() override {
    at("wait");
    real_.waitForWriter();
  }
  quorl::IoError createTemporary(const std::string& target, quorl::FileHandle* file) override {
    at("create");
    if (named_) return {0, quorl::IoFault::kNotSupported};
    const quorl::IoError error = real_.createTemporary(target, file);
    if (!error) at("created");
    return error;
  }
  int nameTemporary(quorl::FileHandle file, const std::string& path) override {
    at("name");
    int error = real_.nameTemporary(file, path);
    if (error == 0) at("named");
    return error;
  }
  int createExclusive(const std::string& path, quorl::FileHandle* file) override {
    at("creating");
    int error = real_.createExclusive(path, file);
    if (error == 0) at("created");
    return error;
  }
  int lockExclusive(quorl::FileHandle file, bool* locked) override {
    return real_.lockExclusive(file, locked);
  }
  int visitNames(const std::string& directory, std::string_view pattern,
                 quorl::NameVisitor& visitor) override {
    return real_.visitNames(directory, pattern, visitor);
  }
  int write(quorl::FileHandle file, const void* bytes, std::size_t size,
            std::size_t* written) override {
    at("write");
    return real_.write(file, bytes, size, written);
  }
  int sync(quorl::FileHandle file) override {
    at("sync");
    return real_.sync(file);
  }
  int close(quorl::FileHandle file) override { return real_.close(file); }
  quorl::IoError rename(const std::string& from, const std::string& to) override {
    at("rename");
    if (++renames_ == refused_) return EACCES;
    return real_.rename(from, to);
  }
  quorl::IoError linkFile(const std::string& existing, const std::string& path) override {
    return real_.linkFile(existing, path);
  }
  int moveAside(const std::string& from, const std::string& path) override {
    return real_.moveAside(from, path);
  }
  int remove(const std::string& path) override {
    if (onPassThread()) at("dropping");
    return real_.remove(path);
  }
  quorl::ReplaceObstacle obstacleToReplacing(const std::string& path) override {
    return real_.obstacleToReplacing(path);
  }
  int openDirectory(const std::string& path, quorl::FileHandle* directory) override {
    return real_.openDirectory(path, directory);
  }
  int syncDirectory(quorl::FileHandle directory) override { return real_.syncDirectory(directory); }
  std::uint64_t overlapFrom() const override { return beside_ ? 0 : kNoOverlap; }

 private:
  static bool stopsHeld() {
    sigset_t blocked;
    return pthread_sigmask(SIG_BLOCK, nullptr, &blocked) == 0 && sigismember(&blocked, SIGTERM);
  }
  // A pass's own thread blocks every signal, the fault signals too, which
  // the main thread's hold leaves open.
  static bool onPassThread() {
    sigset_t blocked;
    return pthread_sigmask(SIG_BLOCK, nullptr, &blocked) == 0 && sigismember(&blocked, SIGSEGV);
  }
  // Says on standard error that it has stopped, then waits.
  void at(const char* operation) {
    if (operation_ != operation || ++count_ != nth_) return;
    // A pass beside the first is held until the stop is being handled on
    // the main thread, and then goes on, as a thread the signal did not
    // interrupt does.
    if (onPassThread()) {
      static const char kHeld[] = "stalled\n";
      ::write(2, kHeld, sizeof kHeld - 1);
      // An old copy goes while the main thread holds the stops back: the
      // signal only waits there, and the thread goes on once it does.
      if (operation_ == "dropping") {
        while (!quorl::stopHeldBack()) ::usleep(1000);
        return;
      }
      while (!quorl::stopUnderWay()) ::usleep(1000);
      return;
    }
    static const char kStopped[] = "stalled\n";
    ::write(2, kStopped, sizeof kStopped - 1);
    if (stop_) {
      ::raise(SIGSTOP);
      return;
    }
    if (fault_) *nowhere_ = 1;
    // Where the program holds its stops back, a signal is held (pending,
    // or a fault signal noted by the handler) and the run goes on, as it
    // would have.
    if (stopsHeld()) {
      while (!quorl::stopHeldBack()) ::usleep(1000);
      return;
    }
    for (;;) ::pause();
  }

  quorl::FileSystem& real_;
  std::string operation_;
  int nth_;
  bool named_;
  bool stop_;
  bool fault_;
  int refused_;
  int* volatile nowhere_ = reinterpret_cast<int*>(64);
  bool beside_;
  std::atomic<int> count_{0};
  int renames_ = 0;
};

}  // namespace

// Takes a leading option off the arguments, if it is there.
bool option(int& argc, char**& argv, const char* name) {
  if (argc < 2 || std::strcmp(argv[1], name) != 0) return false;
  argv[1] = argv[0];
  ++argv;
  --argc;
  return true;
}

// The same for an option with a number after it.
bool numberOption(int& argc, char**& argv, const char* name, int* number) {
  if (argc < 3 || std::strcmp(argv[1], name) != 0) return false;
  *number = std::atoi(argv[2]);
  argv[2] = argv[0];
  argv += 2;
  argc -= 2;
  return true;
}

int main(int argc, char** argv) {
  bool named = option(argc, argv, "--named");
  bool stop = option(argc, argv, "--stop");
  bool fault = option(argc, argv, "--fault");
  int refused = 0;
  numberOption(argc, argv, "--refuse", &refused);
  bool beside = option(argc, argv, "--beside");
  if (argc < 3) return 127;
  StallingFileSystem fs(argv[1], std::atoi(argv[2]), named, stop, fault, refused, beside);
  // The program sees its own name and the arguments after the stop point.
  argv[2] = argv[0];
  return quorl::runProcess(argc - 2, argv + 2, fs);
}
