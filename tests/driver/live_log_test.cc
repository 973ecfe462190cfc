// The caller log of a BBS that is online while the program runs: calls are
// logged in the middle of a run, the log is cut or emptied. The three
// bulletins always show the same calls: the whole records the log held when
// the first pass read it.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "driver/run.h"
#include "fixtures/caller_log_bytes.h"
#include "gtest/gtest.h"
#include "support/faulty_file_system.h"
#include "support/memory_console.h"
#include "support/memory_diagnostics.h"
#include "support/pass_table.h"
#include "support/program_run.h"
#include "support/scoped_temp_dir.h"
#include "support/stalled_run.h"

namespace quorl::testing {
namespace {

const std::string kDamagedLine = "\xFE Invalid structure for LASTCALL.BBS";

// The three bulletins a run makes of a log that nothing changes.
std::vector<std::string> bulletinsOf(const std::string& logBytes) {
  ScopedTempDir dir;
  writeFile(dir.file("LASTCALL.BBS"), logBytes);
  FaultyFileSystem fs;
  MemoryConsole console;
  const std::vector<std::string> arguments = {dir.file("LASTCALL.BBS"), dir.file("OUT")};
  EXPECT_EQ(performRun(arguments, console, fs), kStatusSuccess);
  std::vector<std::string> bulletins;
  for (const PassRow& pass : kPassRows)
    bulletins.push_back(readFile(dir.file(std::string("OUT") + pass.extension)));
  return bulletins;
}

void append(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

void cut(const std::string& path, std::size_t bytes) {
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(bytes)), 0);
}

constexpr int kCalls = 30;  // one read of the log per pass
// Bulletins from an earlier run, which a run that does not finish leaves.
void writeOldBulletins(const ScopedTempDir& dir) {
  for (const PassRow& pass : kPassRows)
    writeFile(dir.file(std::string("OUT") + pass.extension), std::string("old") + pass.extension);
}

// The first `finished` bulletins are the new ones in `shown`, the rest old:
// all three or none.
void expectNewUpTo(const ScopedTempDir& dir, int finished, const std::vector<std::string>& shown) {
  for (int p = 0; p < 3; ++p) {
    const std::string path = dir.file(std::string("OUT") + kPassRows[p].extension);
    const std::string expected =
        p < finished ? shown[p] : std::string("old") + kPassRows[p].extension;
    EXPECT_EQ(readFile(path), expected) << kPassRows[p].extension;
  }
}

const std::string kWhole = numberedCallerLog(kCalls);
const std::string kNext = numberedCaller(kCalls).bytes() + numberedCaller(kCalls + 1).bytes();

enum class Change { kAppend, kCut };

struct LiveRow {
  const char* what;
  std::string logBytes;  // the log when the run starts
  FsOp op;               // the change comes just before this call...
  int nth;               // ...the nth of its kind
  Change change;
  std::string bytes;  // appended
  std::size_t cutTo;  // or the length the log is cut to
  int status;
  int finished;       // bulletins that are new; the others stay old
  std::string shown;  // the log whose calls the new bulletins show
  int waits;          // times the program waits for the writer
};

const LiveRow kLiveRows[] = {
    {"call logged before the second pass opens the log", kWhole, FsOp::kOpenForReading, 2,
     Change::kAppend, kNext.substr(0, kRecordSize), 0, 0, 3, kWhole, 0},
    {"call logged before the third pass opens the log", kWhole, FsOp::kOpenForReading, 3,
     Change::kAppend, kNext.substr(0, kRecordSize), 0, 0, 3, kWhole, 0},
    {"calls logged while the first pass reads", kWhole, FsOp::kRead, 1, Change::kAppend, kNext, 0,
     0, 3, kWhole, 0},
    {"half a call logged before the second pass", kWhole, FsOp::kOpenForReading, 2, Change::kAppend,
     kNext.substr(0, 50), 0, 0, 3, kWhole, 0},
    {"half-written call finished during the wait", kWhole + kNext.substr(0, 40),
     FsOp::kWaitForWriter, 1, Change::kAppend, kNext.substr(40, kRecordSize - 40), 0, 0, 3, kWhole,
     1},
    {"half-written call finished and another logged during the wait", kWhole + kNext.substr(0, 117),
     FsOp::kWaitForWriter, 1, Change::kAppend, kNext.substr(117), 0, 0, 3, kWhole, 1},
    // A board that writes a record field by field, or a machine that
    // stalls: the rest comes 300 ms (six waits) after the first part.
    {"half-written call finished 300 ms later", kWhole + kNext.substr(0, 40), FsOp::kWaitForWriter,
     6, Change::kAppend, kNext.substr(40, kRecordSize - 40), 0, 0, 3, kWhole, 6},
    {"half-written call finished 950 ms later", kWhole + kNext.substr(0, 40), FsOp::kWaitForWriter,
     19, Change::kAppend, kNext.substr(40, kRecordSize - 40), 0, 0, 3, kWhole, 19},
    // Still for a whole second (20 waits): damage.
    {"partial record that does not grow for a second", kWhole + kNext.substr(0, 40),
     FsOp::kWaitForWriter, 1, Change::kAppend, "", 0, 1, 0, "", 20},
    {"half-written call finished and the next begun during the wait", kWhole + kNext.substr(0, 40),
     FsOp::kWaitForWriter, 1, Change::kAppend, kNext.substr(40, kRecordSize), 0, 0, 3, kWhole, 1},
    // Each growth gives it another second; then it stops short of a whole
    // record.
    {"partial record grown 500 ms later, then still", kWhole + kNext.substr(0, 40),
     FsOp::kWaitForWriter, 10, Change::kAppend, kNext.substr(40, 30), 0, 1, 0, "", 30},
    {"partial record that shrinks during the wait", kWhole + kNext.substr(0, 40),
     FsOp::kWaitForWriter, 3, Change::kCut, "", kWhole.size() + 20, 1, 0, "", 3},
    {"log cut before the second pass", kWhole, FsOp::kOpenForReading, 2, Change::kCut, "",
     (kCalls - 1) * kRecordSize, 1, 0, kWhole, 0},
    {"log emptied before the third pass", kWhole, FsOp::kOpenForReading, 3, Change::kCut, "", 0, 1,
     0, kWhole, 0},
    {"log cut while the second pass reads", kWhole, FsOp::kRead, 2, Change::kCut, "",
     10 * kRecordSize, 1, 0, kWhole, 0},
    {"log cut by half a record before the second pass", kWhole, FsOp::kOpenForReading, 2,
     Change::kCut, "", kWhole.size() - 50, 1, 0, kWhole, 0},
};

TEST(LiveLogTest, ChangesToTheLogDuringARun) {
  for (const LiveRow& row : kLiveRows) {
    SCOPED_TRACE(row.what);
    ScopedTempDir dir;
    const std::string log = dir.file("LASTCALL.BBS");
    writeFile(log, row.logBytes);
    writeOldBulletins(dir);
    FaultyFileSystem fs;
    fs.beforeCall(row.op, row.nth, [&] {
      if (row.change == Change::kAppend) {
        if (!row.bytes.empty()) append(log, row.bytes);
      } else {
        cut(log, row.cutTo);
      }
    });
    MemoryConsole console;
    EXPECT_EQ(performRun(std::vector<std::string>{log, dir.file("OUT")}, console, fs), row.status);
    EXPECT_EQ(console.transcript(), row.status == 0 ? "" : kDamagedLine);
    EXPECT_EQ(fs.calls(FsOp::kWaitForWriter), row.waits);
    const std::vector<std::string> shown =
        row.finished > 0 ? bulletinsOf(row.shown) : std::vector<std::string>{};
    expectNewUpTo(dir, row.finished, shown);
    EXPECT_EQ(listDirectory(dir.path()),
              (std::vector<std::string>{"LASTCALL.BBS", "OUT.ANS", "OUT.ASC", "OUT.AVT"}));
    EXPECT_EQ(fs.openDescriptors(), 0u);
  }
}

// The real program, stopped at a call while the test changes the log, then
// continued.
struct StopRow {
  const char* what;
  std::string logBytes;
  const char* operation;
  int nth;
  std::function<void(const std::string& log)> change;
  int status;
  int finished;
};

TEST(LiveLogProgramTest, TheProgramShowsTheCallsTheFirstPassRead) {
  const StopRow rows[] = {
      {"call logged between the first and second pass", kWhole, "open", 2,
       [](const std::string& log) { append(log, kNext); }, 0, 3},
      {"log cut between the first and second pass", kWhole, "open", 2,
       [](const std::string& log) { cut(log, 5 * kRecordSize); }, 1, 0},
      {"half-written call finished while the program waits", kWhole + kNext.substr(0, 70), "wait",
       1, [](const std::string& log) { append(log, kNext.substr(70, 48)); }, 0, 3},
  };
  const std::vector<std::string> shown = bulletinsOf(kWhole);
  for (const StopRow& row : rows) {
    SCOPED_TRACE(row.what);
    ScopedTempDir dir;
    const std::string log = dir.file("LASTCALL.BBS");
    writeFile(log, row.logBytes);
    writeOldBulletins(dir);
    StallSetup setup;
    setup.stop = true;
    StalledRun run({row.operation, std::to_string(row.nth), log, dir.file("OUT")}, setup);
    if (run.stalled()) {
      row.change(log);
      run.resume();
    }
    const int status = run.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), row.status) << run.out();
    expectNewUpTo(dir, row.finished, shown);
  }
}

// As a board that writes a record in two parts meets it: the program finds
// half a call at the log's end, and the rest follows while it waits, in
// its sixth wait. The call is left for the next run, and the run succeeds.
// The waits are held until the board has done its part, so a slow board
// is never outwaited.
TEST(LiveLogProgramTest, ACallLoggedInTwoPartsIsLeftForTheNextRun) {
  ScopedTempDir dir;
  const std::string log = dir.file("LASTCALL.BBS");
  writeFile(log, kWhole + kNext.substr(0, 40));
  writeOldBulletins(dir);
  HeldWaits waits;
  ChildSetup setup;
  waits.giveTo(setup);
  bool appended = false;
  std::thread board([&] {
    for (long wait = 1; wait < 6 && waits.awaitBegun(wait); ++wait) waits.letGo();
    appended = waits.awaitBegun(6);
    if (appended) append(log, kNext.substr(40, kRecordSize - 40));
    waits.letAllGo();
  });
  const ChildOutcome outcome = runChild(QUORL_QUICK_BINARY, {"1", log, dir.file("OUT")}, setup);
  board.join();
  EXPECT_TRUE(appended) << "the run did not wait for the rest of the call";
  EXPECT_EQ(outcome.status, kStatusSuccess) << outcome.out;
  expectNewUpTo(dir, 3, bulletinsOf(kWhole));
}

}  // namespace
}  // namespace quorl::testing
