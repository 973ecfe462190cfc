// A stop on Windows (Ctrl+C, Ctrl+Break, a closed window) at each point of
// the put-in-place, made at a known call of a run, never by timing: the
// program runs itself as a child whose file system (or console) raises the
// stop there, through the routine the system starts on its own thread for
// a console's control event, and then waits until the stop has either
// ended the run or is waiting for the set to be whole. Before the renames
// the run ends as interrupted with last night's set; once they have begun,
// with status 0 and all three new. Either way the folder holds the three
// bulletins and the log, and nothing else.
//   windows_stop_tests --stalled-run OPERATION N EVENT CALLER-LOG BASE-NAME
// is the child: it stops at the Nth call of OPERATION (see StallingFileSystem).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/process.h"
#include "fixtures/caller_log_bytes.h"
#include "io/file_system.h"
#include "support/memory_console.h"
#include "support/pass_table.h"
#include "support/scoped_temp_dir.h"

namespace quorl::testing {
namespace {

// STATUS_CONTROL_C_EXIT, the status of a run a stop cut short.
constexpr DWORD kInterrupted = 0xC000013A;

// A console's control event as the system delivers it: a thread of the
// process's own that runs the registered handlers. Gives the thread.
HANDLE raiseControlEvent(DWORD event) {
  const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void (*)()>(
      ::GetProcAddress(::GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
  HANDLE thread =
      routine == nullptr
          ? nullptr
          : ::CreateThread(nullptr, 0, routine,
                           reinterpret_cast<void*>(static_cast<DWORD_PTR>(event)), 0, nullptr);
  if (thread == nullptr) {
    static const char kNoRoutine[] = "windows_stop_tests: no control routine to call\n";
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), kNoRoutine, sizeof kNoRoutine - 1, &written,
                nullptr);
    ::ExitProcess(125);
  }
  return thread;
}

// Where the child stops: the Nth call of one operation. The stop is raised
// there; the call goes on only once the stop waits for the set to be whole
// (stopHeldBack), else the stop ends the process meanwhile.
class StopPoint {
 public:
  StopPoint(std::string operation, int nth, DWORD event)
      : operation_(std::move(operation)), nth_(nth), event_(event) {}
  void at(const char* operation) {
    if (operation_ != operation || ++count_ != nth_) return;
    stop_ = raiseControlEvent(event_);
    while (!stopHeldBack()) ::Sleep(1);
  }
  // A run that ends while its stop is still on its way leaves the status
  // to the stop, as the stop decides it (the run's own end would race it).
  void awaitStop() {
    if (stop_ != nullptr) ::WaitForSingleObject(stop_, INFINITE);
  }

 private:
  std::string operation_;
  int nth_;
  DWORD event_;
  int count_ = 0;
  HANDLE stop_ = nullptr;
};

// The real file system with stop points: "create" (a bulletin's temporary
// made), "await" (the wait for held bulletins, the last step before the
// renames), "rename" (before a bulletin's rename), "renamed" (after it,
// before the run learns it went through), "remove" (in a clean folder the
// old copies' removal, once the set is new), "unlock" (the run lock given
// back).
class StallingFileSystem final : public FileSystem {
 public:
  explicit StallingFileSystem(StopPoint& stop) : real_(platformFileSystem()), stop_(stop) {}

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
  int identity(FileHandle file, FileIdentity* identity) override {
    return real_.identity(file, identity);
  }
  void waitForWriter() override { real_.waitForWriter(); }
  IoError createTemporary(const std::string& target, FileHandle* file) override {
    return real_.createTemporary(target, file);
  }
  int nameTemporary(FileHandle file, const std::string& path) override {
    return real_.nameTemporary(file, path);
  }
  int createExclusive(const std::string& path, FileHandle* file) override {
    stop_.at("create");
    return real_.createExclusive(path, file);
  }
  int lockExclusive(FileHandle file, bool* locked) override {
    return real_.lockExclusive(file, locked);
  }
  IoError openUnfollowed(const std::string& path, FileHandle* file) override {
    return real_.openUnfollowed(path, file);
  }
  int ownedByUser(FileHandle file, bool* owned) override { return real_.ownedByUser(file, owned); }
  int lockRun(const std::string& path, FileHandle* lock, RunLockState* state) override {
    return real_.lockRun(path, lock, state);
  }
  int unlockRun(const std::string& path, FileHandle lock) override {
    stop_.at("unlock");
    return real_.unlockRun(path, lock);
  }
  void waitForOtherRun() override { real_.waitForOtherRun(); }
  int duplicate(FileHandle file, FileHandle* copy) override { return real_.duplicate(file, copy); }
  int visitNames(const std::string& directory, std::string_view pattern,
                 NameVisitor& visitor) override {
    return real_.visitNames(directory, pattern, visitor);
  }
  int write(FileHandle file, const void* bytes, std::size_t size, std::size_t* written) override {
    return real_.write(file, bytes, size, written);
  }
  int sync(FileHandle file) override { return real_.sync(file); }
  int close(FileHandle file) override { return real_.close(file); }
  ReplaceObstacle obstacleToReplacing(const std::string& path) override {
    return real_.obstacleToReplacing(path);
  }
  IoError rename(const std::string& from, const std::string& to) override {
    stop_.at("rename");
    const IoError error = real_.rename(from, to);
    stop_.at("renamed");
    return error;
  }
  IoError awaitReplaceable(std::span<const std::string> targets, std::size_t* which) override {
    stop_.at("await");
    return real_.awaitReplaceable(targets, which);
  }
  IoError linkFile(const std::string& existing, const std::string& path) override {
    return real_.linkFile(existing, path);
  }
  int moveAside(const std::string& from, const std::string& path) override {
    return real_.moveAside(from, path);
  }
  int remove(const std::string& path) override {
    stop_.at("remove");
    return real_.remove(path);
  }
  int openDirectory(const std::string& path, FileHandle* directory) override {
    return real_.openDirectory(path, directory);
  }
  int syncDirectory(FileHandle directory) override { return real_.syncDirectory(directory); }

 private:
  FileSystem& real_;
  StopPoint& stop_;
};

// The title picture's pause as a stop point ("pause").
class StallingConsole final : public MemoryConsole {
 public:
  explicit StallingConsole(StopPoint& stop) : stop_(stop) {}

 protected:
  Result doPause(int milliseconds) override {
    stop_.at("pause");
    return MemoryConsole::doPause(milliseconds);
  }

 private:
  StopPoint& stop_;
};

int stalledRun(int argc, char** argv) {
  if (argc != 7) return 127;
  StopPoint stop(argv[2], std::atoi(argv[3]), static_cast<DWORD>(std::atoi(argv[4])));
  StallingFileSystem fs(stop);
  StallingConsole console(stop);
  // The program sees its own name and the caller log and base name.
  char* arguments[] = {argv[0], argv[5], argv[6], nullptr};
  const int status = runProcess(3, arguments, fs, console);
  stop.awaitStop();
  return status;
}

std::string quoted(const std::string& text) { return '"' + text + '"'; }

// Runs the child to its end; gives its exit status.
DWORD runStalled(const std::string& operation, int nth, DWORD event, const std::string& log,
                 const std::string& base) {
  // The scratch folder's path is ASCII, as is everything else here.
  char self[MAX_PATH];
  const DWORD length = ::GetModuleFileNameA(nullptr, self, MAX_PATH);
  EXPECT_TRUE(length > 0 && length < MAX_PATH);
  std::string line = quoted(std::string(self, length)) + " --stalled-run " + operation + " " +
                     std::to_string(nth) + " " + std::to_string(event) + " " + quoted(log) + " " +
                     quoted(base);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &child)) {
    ADD_FAILURE() << "the child did not start: error " << ::GetLastError();
    return 0xFFFFFFFF;
  }
  ::CloseHandle(child.hThread);
  ::WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 0xFFFFFFFF;
  ::GetExitCodeProcess(child.hProcess, &status);
  ::CloseHandle(child.hProcess);
  return status;
}

std::string old(const PassRow& pass) { return std::string("old") + pass.extension; }

struct Stage {
  const char* what;
  const char* operation;
  int nth;
  DWORD event;
  bool placed;  // the stop comes once the renames have begun
};

TEST(WindowsStopTest, AStopEndsWithTheOldSetBeforeTheRenamesAndTheNewOneOnceTheyBegin) {
  const Stage stages[] = {
      {"as the .ASC's temporary is made", "create", 2, CTRL_C_EVENT, false},
      {"just before the first rename", "await", 1, CTRL_C_EVENT, false},
      {"at the first rename", "rename", 1, CTRL_C_EVENT, true},
      {"at the second rename", "rename", 2, CTRL_BREAK_EVENT, true},
      {"at the third rename", "rename", 3, CTRL_CLOSE_EVENT, true},
      {"just after the last rename", "renamed", 3, CTRL_C_EVENT, true},
      {"as the old copies go, the set new", "remove", 1, CTRL_C_EVENT, true},
      {"as the run lock is given back", "unlock", 1, CTRL_BREAK_EVENT, true},
      {"during the title picture", "pause", 1, CTRL_C_EVENT, true},
  };
  const std::string logBytes = numberedCallerLog(30);
  for (const Stage& stage : stages) {
    SCOPED_TRACE(stage.what);
    ScopedTempDir dir;
    const std::string log = dir.file("LASTCALL.BBS");
    writeFile(log, logBytes);
    const std::string base = dir.file("Y");
    for (const PassRow& pass : kPassRows) writeFile(base + pass.extension, old(pass));
    const DWORD status = runStalled(stage.operation, stage.nth, stage.event, log, base);
    EXPECT_EQ(status, stage.placed ? 0 : kInterrupted) << std::hex << status;
    for (const PassRow& pass : kPassRows) {
      EXPECT_TRUE(readFile(base + pass.extension) ==
                  (stage.placed ? expectedBulletin(pass, logBytes) : old(pass)))
          << pass.extension << (stage.placed ? " is not the new one" : " is not last night's");
    }
    EXPECT_EQ(listDirectory(dir.path()),
              (std::vector<std::string>{"LASTCALL.BBS", "Y.ANS", "Y.ASC", "Y.AVT"}));
  }
}

}  // namespace
}  // namespace quorl::testing

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--stalled-run") == 0)
    return quorl::testing::stalledRun(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
