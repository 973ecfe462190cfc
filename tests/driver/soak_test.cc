// The program run again and again on a caller log that a writer keeps
// appending calls to, as a busy BBS does. Every run must succeed, and its
// three bulletins must show the same calls.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "driver/run.h"
#include "fixtures/caller_log_bytes.h"
#include "fixtures/memory_file_system.h"
#include "gtest/gtest.h"
#include "support/memory_console.h"
#include "support/memory_diagnostics.h"
#include "support/pass_table.h"
#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

namespace quorl::testing {
namespace {

constexpr int kRuns = 150;
constexpr int kFirstCalls = 20;
// Calls logged while each run starts, a quarter of a millisecond apart, so
// that they fall before, during and after its passes. A fixed number per
// run keeps the log small however slow a run is (under the sanitizers).
constexpr int kCallsPerRun = 20;

// The bulletins of the first `calls` callers, made in memory.
std::vector<std::string> bulletinsOf(const std::string& log, int calls) {
  const std::string bytes = log.substr(0, static_cast<std::size_t>(calls) * kRecordSize);
  MemoryFileSystem fs("LASTCALL.BBS", bytes);
  MemoryConsole console;
  EXPECT_EQ(runProgram(std::vector<std::string>{"LASTCALL.BBS", "out/OUT"}, console, fs),
            kStatusSuccess);
  std::vector<std::string> bulletins;
  for (const PassRow& pass : kPassRows)
    bulletins.push_back(fs.files().at(std::string("out/OUT") + pass.extension));
  return bulletins;
}

std::size_t lineEnds(const std::string& text) {
  std::size_t count = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
    ++count;
  return count;
}

TEST(SoakTest, CallsLoggedWhileTheProgramRunsNeverSplitTheBulletins) {
  ScopedTempDir dir;
  const std::string log = dir.file("LASTCALL.BBS");
  const std::string base = dir.file("OUT");
  // Every call the writer may log, in order, so that any prefix of the log
  // can be made again in memory.
  const int kMostCalls = kFirstCalls + kRuns * kCallsPerRun;
  std::string all;
  all.reserve(static_cast<std::size_t>(kMostCalls) * kRecordSize);
  for (int i = 0; i < kMostCalls; ++i) all += numberedCaller(i).bytes();
  writeFile(log, all.substr(0, kFirstCalls * kRecordSize));
  const std::size_t frameLines = lineEnds(bulletinsOf(all, 0)[1]);

  std::atomic<bool> stop{false};
  std::atomic<int> logged{kFirstCalls};
  std::atomic<int> toLog{0};
  std::thread writer([&] {
    int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return;
    // One write per call, as the BBS logs it.
    for (int i = kFirstCalls; i < kMostCalls && !stop;) {
      if (toLog > 0) {
        if (::write(fd, all.data() + static_cast<std::size_t>(i) * kRecordSize, kRecordSize) !=
            static_cast<ssize_t>(kRecordSize))
          break;
        logged = ++i;
        --toLog;
      }
      ::usleep(250);
    }
    ::close(fd);
  });

  int failures = 0;
  for (int run = 0; run < kRuns && failures < 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    toLog = kCallsPerRun;
    ChildOutcome outcome = runChild(QUORL_BINARY, {log, base});
    if (outcome.status != kStatusSuccess) {
      ADD_FAILURE() << "status " << outcome.status << ": " << outcome.out;
      ++failures;
      continue;
    }
    std::vector<std::string> made;
    for (const PassRow& pass : kPassRows) made.push_back(readFile(base + pass.extension));
    // The calls the plain-text bulletin shows; every fifth caller has speed
    // 0 and gets no line, so the first such count of callers is as good as
    // any other.
    const std::size_t lines = lineEnds(made[1]) - frameLines;
    int calls = 0;
    for (std::size_t shown = 0; shown < lines; ++calls)
      if (calls % 5 != 0) ++shown;
    ASSERT_LE(calls, logged.load());
    const std::vector<std::string> expected = bulletinsOf(all, calls);
    for (int p = 0; p < 3; ++p) {
      if (made[p] != expected[p]) {
        ADD_FAILURE() << kPassRows[p].extension << " does not show the " << calls
                      << " calls the .ASC shows";
        ++failures;
      }
    }
  }
  stop = true;
  writer.join();
  EXPECT_GT(logged.load(), kFirstCalls + kRuns) << "the writer logged calls throughout";
}

}  // namespace
}  // namespace quorl::testing
