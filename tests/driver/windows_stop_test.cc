// A stop on Windows (Ctrl+C, Ctrl+Break, a closed window) at each point of
// the put-in-place, made at a known call of a run, never by timing: the
// program runs itself as a child whose file system (or console) raises the
// stop there, through the routine the system starts on its own thread for
// a console's control event, and then waits until the stop has either
// ended the run or is waiting for the set to be whole. Before the renames
// the run ends as interrupted with last night's set; once they have begun,
// with status 0 and all three new; where another program held a bulletin
// up, between two tries as before the renames. Either way the folder
// holds the three bulletins and the log, and nothing else.
//   windows_stop_tests --stalled-run OPERATION N EVENT REFUSED HOW CALLER-LOG BASE-NAME
// is the child: it stops at the Nth call of OPERATION (see StallingFileSystem)
// with the control event EVENT, and its REFUSEDth rename is refused (none
// where 0), HOW "denied" as the folder's permissions refuse it or "held"
// as a reader that holds the bulletin open does.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "driver/process.h"
#include "fixtures/caller_log_bytes.h"
#include "io/file_system.h"
#include "io/windows_file_system.h"
#include "support/memory_console.h"
#include "support/pass_table.h"
#include "support/replace_test_clock.h"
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
// (stopHeldBack), else the stop ends the process meanwhile. Once the stop
// is raised and no longer held back, the run makes no call more: whatever
// the stop does then, it does before anything else the run would do.
class StopPoint {
 public:
  StopPoint(std::string operation, int nth, DWORD event)
      : operation_(std::move(operation)), nth_(nth), event_(event) {}
  // Any thread of the run may come here; one that comes while another's
  // stop is on its way waits until the stop is held back or has ended.
  void at(const char* operation) {
    if (HANDLE stop = stop_.load(); stop != nullptr)
      while (!stopHeldBack() && ::WaitForSingleObject(stop, 1) == WAIT_TIMEOUT) {
      }
    if (operation_ != operation || ++count_ != nth_) return;
    stop_.store(raiseControlEvent(event_));
    while (!stopHeldBack()) ::Sleep(1);
  }
  // The stop ends the process; only a handler that returned gets past this.
  void awaitStop() {
    if (HANDLE stop = stop_.load(); stop != nullptr) ::WaitForSingleObject(stop, INFINITE);
  }

 private:
  std::string operation_;
  int nth_;
  DWORD event_;
  std::atomic<int> count_ = 0;
  std::atomic<HANDLE> stop_ = nullptr;
};

// The real file system, each call a stop point of its own name, its waits
// for held bulletins on a clock of the test's own. Those the stages use:
// "createExclusive" (a bulletin's temporary made), "awaitReplaceable" (the
// wait for held bulletins, the last step before each try of the renames),
// "rename" (before a bulletin's rename), "renamed" (after it, before the
// run learns it went through), "pauseForHeld" (the pause between two
// tries), "remove" (in a clean folder the old copies' removal, once the
// set is new), "unlockRun" (the run lock given back). `beside`: the later
// passes, and so the old copies' removals, run beside the first whatever
// the log's size.
class StallingFileSystem final : public FileSystem {
 public:
  StallingFileSystem(StopPoint& stop, int refused, bool held, bool beside)
      : owned_(makeWindowsFileSystem(clock_)),
        real_(*owned_),
        stop_(stop),
        refused_(refused),
        held_(held),
        beside_(beside) {}

  IoError openForReading(const std::string& path, FileHandle* file) override {
    stop_.at("openForReading");
    return real_.openForReading(path, file);
  }
  int read(FileHandle file, void* buffer, std::size_t size, std::size_t* got) override {
    stop_.at("read");
    return real_.read(file, buffer, size, got);
  }
  int size(FileHandle file, std::uint64_t* bytes) override {
    stop_.at("size");
    return real_.size(file, bytes);
  }
  int sameFile(FileHandle file, const std::string& path, bool* same) override {
    stop_.at("sameFile");
    return real_.sameFile(file, path, same);
  }
  int identity(FileHandle file, FileIdentity* identity) override {
    stop_.at("identity");
    return real_.identity(file, identity);
  }
  void waitForWriter() override {
    stop_.at("waitForWriter");
    real_.waitForWriter();
  }
  IoError createTemporary(const std::string& target, FileHandle* file) override {
    stop_.at("createTemporary");
    return real_.createTemporary(target, file);
  }
  int nameTemporary(FileHandle file, const std::string& path) override {
    stop_.at("nameTemporary");
    return real_.nameTemporary(file, path);
  }
  int createExclusive(const std::string& path, FileHandle* file) override {
    stop_.at("createExclusive");
    return real_.createExclusive(path, file);
  }
  int lockExclusive(FileHandle file, bool* locked) override {
    stop_.at("lockExclusive");
    return real_.lockExclusive(file, locked);
  }
  IoError openUnfollowed(const std::string& path, FileHandle* file) override {
    stop_.at("openUnfollowed");
    return real_.openUnfollowed(path, file);
  }
  int ownedByUser(FileHandle file, bool* owned) override {
    stop_.at("ownedByUser");
    return real_.ownedByUser(file, owned);
  }
  int lockRun(const std::string& path, FileHandle* lock, RunLockState* state) override {
    stop_.at("lockRun");
    return real_.lockRun(path, lock, state);
  }
  int unlockRun(const std::string& path, FileHandle lock) override {
    stop_.at("unlockRun");
    return real_.unlockRun(path, lock);
  }
  void waitForOtherRun() override {
    stop_.at("waitForOtherRun");
    real_.waitForOtherRun();
  }
  int duplicate(FileHandle file, FileHandle* copy) override {
    stop_.at("duplicate");
    return real_.duplicate(file, copy);
  }
  int visitNames(const std::string& directory, std::string_view pattern,
                 NameVisitor& visitor) override {
    stop_.at("visitNames");
    return real_.visitNames(directory, pattern, visitor);
  }
  int write(FileHandle file, const void* bytes, std::size_t size, std::size_t* written) override {
    stop_.at("write");
    return real_.write(file, bytes, size, written);
  }
  int sync(FileHandle file) override {
    stop_.at("sync");
    return real_.sync(file);
  }
  int close(FileHandle file) override {
    stop_.at("close");
    return real_.close(file);
  }
  ReplaceObstacle obstacleToReplacing(const std::string& path) override {
    stop_.at("obstacleToReplacing");
    return real_.obstacleToReplacing(path);
  }
  IoError rename(const std::string& from, const std::string& to) override {
    stop_.at("rename");
    // As the folder's permissions refuse it, or a reader's hold: at once,
    // without a wait.
    if (++renames_ == refused_)
      return held_ ? IoError(ERROR_ACCESS_DENIED, IoFault::kHeldOpen) : ERROR_ACCESS_DENIED;
    const IoError error = real_.rename(from, to);
    stop_.at("renamed");
    return error;
  }
  IoError awaitReplaceable(std::span<const std::string> targets, ReplaceWait& wait,
                           std::size_t* which) override {
    stop_.at("awaitReplaceable");
    return real_.awaitReplaceable(targets, wait, which);
  }
  bool pauseForHeld(ReplaceWait& wait) override {
    stop_.at("pauseForHeld");
    return real_.pauseForHeld(wait);
  }
  IoError linkFile(const std::string& existing, const std::string& path) override {
    stop_.at("linkFile");
    return real_.linkFile(existing, path);
  }
  int moveAside(const std::string& from, const std::string& path) override {
    stop_.at("moveAside");
    return real_.moveAside(from, path);
  }
  int remove(const std::string& path) override {
    stop_.at("remove");
    return real_.remove(path);
  }
  int openDirectory(const std::string& path, FileHandle* directory) override {
    stop_.at("openDirectory");
    return real_.openDirectory(path, directory);
  }
  int syncDirectory(FileHandle directory) override {
    stop_.at("syncDirectory");
    return real_.syncDirectory(directory);
  }
  std::uint64_t overlapFrom() const override { return beside_ ? 0 : kNoOverlap; }

 private:
  ReplaceTestClock clock_;
  std::unique_ptr<FileSystem> owned_;
  FileSystem& real_;
  StopPoint& stop_;
  int refused_;
  bool held_;
  bool beside_;
  int renames_ = 0;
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
  if (argc != 9) return 127;
  StopPoint stop(argv[2], std::atoi(argv[3]), static_cast<DWORD>(std::atoi(argv[4])));
  StallingFileSystem fs(stop, std::atoi(argv[5]), std::strcmp(argv[6], "held") == 0,
                        std::strcmp(argv[6], "beside") == 0);
  StallingConsole console(stop);
  // The program sees its own name and the caller log and base name.
  char* arguments[] = {argv[0], argv[7], argv[8], nullptr};
  const int status = runProcess(3, arguments, fs, console);
  // A run that ended by itself leaves the status to a stop on its way, as
  // the stop decides it (the run's own end would race it).
  stop.awaitStop();
  return status;
}

std::string quoted(const std::string& text) { return '"' + text + '"'; }

struct Stage {
  const char* what;
  const char* operation;  // where the stop comes (StallingFileSystem)
  int nth;
  DWORD event;
  int refused;  // the rename refused, or 0
  bool held;    // refused as a reader's hold, which is waited for
  bool placed;  // the run ends with the new set
};

// Runs the child to its end; gives its exit status. With `beside` the
// later passes run beside the first (no rename refused).
DWORD runStalled(const Stage& stage, const std::string& log, const std::string& base,
                 bool beside = false) {
  // The scratch folder's path is ASCII, as is everything else here.
  char self[MAX_PATH];
  const DWORD length = ::GetModuleFileNameA(nullptr, self, MAX_PATH);
  EXPECT_TRUE(length > 0 && length < MAX_PATH);
  std::string line = quoted(std::string(self, length)) + " --stalled-run " + stage.operation + " " +
                     std::to_string(stage.nth) + " " + std::to_string(stage.event) + " " +
                     std::to_string(stage.refused) +
                     (beside       ? " beside "
                      : stage.held ? " held "
                                   : " denied ") +
                     quoted(log) + " " + quoted(base);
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

// Stops each stage's run; it must end with the set its stage says, and
// nothing else in the folder.
void expectStops(std::span<const Stage> stages, bool beside = false) {
  const std::string logBytes = numberedCallerLog(30);
  for (const Stage& stage : stages) {
    SCOPED_TRACE(stage.what);
    ScopedTempDir dir;
    const std::string log = dir.file("LASTCALL.BBS");
    writeFile(log, logBytes);
    const std::string base = dir.file("Y");
    for (const PassRow& pass : kPassRows) writeFile(base + pass.extension, old(pass));
    const DWORD status = runStalled(stage, log, base, beside);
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

TEST(WindowsStopTest, AStopEndsWithTheOldSetBeforeTheRenamesAndTheNewOneOnceTheyBegin) {
  const Stage stages[] = {
      {"as the .ASC's temporary is made", "createExclusive", 2, CTRL_C_EVENT, 0, false, false},
      {"just before the first rename", "awaitReplaceable", 1, CTRL_C_EVENT, 0, false, false},
      {"at the first rename", "rename", 1, CTRL_C_EVENT, 0, false, true},
      {"at the second rename", "rename", 2, CTRL_BREAK_EVENT, 0, false, true},
      {"at the third rename", "rename", 3, CTRL_CLOSE_EVENT, 0, false, true},
      {"just after the last rename", "renamed", 3, CTRL_C_EVENT, 0, false, true},
      {"as the old copies go, the set new", "remove", 1, CTRL_C_EVENT, 0, false, true},
      {"as the run lock is given back", "unlockRun", 1, CTRL_BREAK_EVENT, 0, false, true},
      {"during the title picture", "pause", 1, CTRL_C_EVENT, 0, false, true},
      // The set put back, the stop then ends the run as one before the renames.
      {"at the second rename, the third refused", "rename", 2, CTRL_C_EVENT, 3, false, false},
      // The .ASC held once: its try is undone, and the run waits to try
      // again, with the set whole and old and the rest kept aside.
      {"at the second rename, held there", "rename", 2, CTRL_C_EVENT, 2, true, false},
      {"held, waiting between tries", "pauseForHeld", 1, CTRL_BREAK_EVENT, 2, true, false},
      {"held, just before the next try", "awaitReplaceable", 2, CTRL_C_EVENT, 2, true, false},
      // Renames 1 to 3 are the first try's two and its put-back.
      {"held, at the next try's first rename", "rename", 4, CTRL_C_EVENT, 2, true, true},
      {"held, at the next try's last rename", "rename", 6, CTRL_CLOSE_EVENT, 2, true, true},
  };
  expectStops(stages);
}

// Last night's large bulletins go on threads of their own once the new set
// is in place: a stop as any of them goes waits until all are gone, and the
// run ends with the set new and no old copy left.
TEST(WindowsStopTest, AStopAsTheOldCopiesGoSideBySideEndsWithTheSetNewAndNoneLeft) {
  const Stage stages[] = {
      {"as the first old copy goes", "remove", 1, CTRL_C_EVENT, 0, false, true},
      {"as the second old copy goes", "remove", 2, CTRL_BREAK_EVENT, 0, false, true},
      {"as the last old copy goes", "remove", 3, CTRL_CLOSE_EVENT, 0, false, true},
  };
  expectStops(stages, true);
}

}  // namespace
}  // namespace quorl::testing

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--stalled-run") == 0)
    return quorl::testing::stalledRun(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
