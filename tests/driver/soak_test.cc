// The program run again and again on a caller log that a writer keeps
// changing, as a busy BBS does: appending calls whole, appending them in
// two halves, rewriting the log; and two runs on one base name at once.
// No run may report what is not so: a success has three bulletins that
// show the same calls, and a failure says what happened.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "driver/run.h"
#include "fixtures/caller_log_bytes.h"
#include "fixtures/memory_file_system.h"
#include "gtest/gtest.h"
#include "io/file_system.h"
#include "support/memory_console.h"
#include "support/memory_diagnostics.h"
#include "support/pass_table.h"
#include "support/program_run.h"
#include "support/scoped_temp_dir.h"
#include "support/stalled_run.h"

namespace quorl::testing {
namespace {

constexpr int kRuns = 150;
constexpr int kFirstCalls = 20;
// Calls logged while each run starts, a quarter of a millisecond apart, so
// that they fall before, during and after its passes. A fixed number per
// run keeps the log small however slow a run is (under the sanitizers).
constexpr int kCallsPerRun = 20;

// The bulletins of a log, made in memory with the passes in turn.
std::vector<std::string> bulletinsOfLog(const std::string& bytes) {
  MemoryFileSystem fs("LASTCALL.BBS", bytes);
  MemoryConsole console;
  EXPECT_EQ(performRun(std::vector<std::string>{"LASTCALL.BBS", "out/OUT"}, console, fs),
            kStatusSuccess);
  std::vector<std::string> bulletins;
  for (const PassRow& pass : kPassRows)
    bulletins.push_back(fs.files().at(std::string("out/OUT") + pass.extension));
  return bulletins;
}

// The bulletins of the first `calls` callers.
std::vector<std::string> bulletinsOf(const std::string& log, int calls) {
  return bulletinsOfLog(log.substr(0, static_cast<std::size_t>(calls) * kRecordSize));
}

std::size_t lineEnds(const std::string& text) {
  std::size_t count = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
    ++count;
  return count;
}

// How many callers the .ASC of a run shows: every fifth caller has speed 0
// and gets no line, so the first such count of callers is as good as any.
int callsShown(const std::string& asc, std::size_t frameLines) {
  const std::size_t lines = lineEnds(asc) - frameLines;
  int calls = 0;
  for (std::size_t shown = 0; shown < lines; ++calls)
    if (calls % 5 != 0) ++shown;
  return calls;
}

// The program on a clock ten times as fast (quick_quorl): its runs are the
// point, not its waits. Another run on the base name is still waited for
// 3 s; half a call 100 ms, unless the test holds the waits (HeldWaits).
ChildOutcome runProgram(const std::string& log, const std::string& base,
                        const ChildSetup& setup = {}) {
  return runChild(QUORL_QUICK_BINARY, {"10", log, base}, setup);
}

ChildSetup withStandardError() {
  ChildSetup setup;
  setup.captureStandardError = true;
  return setup;
}

std::vector<std::string> madeBulletins(const std::string& base) {
  std::vector<std::string> made;
  for (const PassRow& pass : kPassRows) made.push_back(readFile(base + pass.extension));
  return made;
}

// How many of the three bulletins differ from those of the calls the .ASC
// shows; each one that does is reported.
int bulletinsNotShowing(const std::vector<std::string>& made, const std::string& all, int calls) {
  const std::vector<std::string> expected = bulletinsOf(all, calls);
  int differing = 0;
  for (int p = 0; p < 3; ++p) {
    if (made[p] != expected[p]) {
      ADD_FAILURE() << kPassRows[p].extension << " does not show the " << calls
                    << " calls the .ASC shows";
      ++differing;
    }
  }
  return differing;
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
  std::atomic<bool> writerGone{false};
  std::thread writer([&] {
    int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    // One write per call, as the BBS logs it.
    for (int i = kFirstCalls; fd >= 0 && i < kMostCalls && !stop;) {
      if (toLog > 0) {
        if (::write(fd, all.data() + static_cast<std::size_t>(i) * kRecordSize, kRecordSize) !=
            static_cast<ssize_t>(kRecordSize))
          break;
        logged = ++i;
        --toLog;
      }
      ::usleep(250);
    }
    if (fd >= 0) ::close(fd);
    writerGone = true;
  });

  int failures = 0;
  int runs = 0;
  for (int run = 0; run < kRuns && failures < 3; ++run, ++runs) {
    SCOPED_TRACE("run " + std::to_string(run));
    toLog = kCallsPerRun;
    ChildOutcome outcome = runProgram(log, base);
    // What the writer has not logged during the run it logs before the
    // next, however little time it was given: every run meets a log the
    // writer has just grown or is growing.
    const int shownNow = logged.load();
    while (toLog > 0 && !writerGone) ::usleep(250);
    if (outcome.status != kStatusSuccess) {
      ADD_FAILURE() << "status " << outcome.status << ": " << outcome.out;
      ++failures;
      continue;
    }
    const std::vector<std::string> made = madeBulletins(base);
    const int calls = callsShown(made[1], frameLines);
    ASSERT_LE(calls, shownNow);
    failures += bulletinsNotShowing(made, all, calls);
  }
  stop = true;
  writer.join();
  EXPECT_EQ(logged.load(), kFirstCalls + runs * kCallsPerRun)
      << "the writer logged every run's calls";
}

// A writer that logs each call in two halves 2 ms apart: a run that finds
// half a call must see the board finish it, never call the log damaged.
// The run's waits for the writer are held until no half call is left, so
// that a writer slowed down (the machine busy) is never outwaited: what is
// tried is the run's reading of a log that grows under it, not a race.
TEST(SoakTest, CallsLoggedInTwoHalvesAreNeverTakenForDamage) {
  constexpr int kSplitRuns = 100;
  // The writer logs all the time, a call every 2.5 ms, so that a run that
  // waits for half a call mostly finds the next one begun.
  constexpr int kSplitCalls = 5000;
  ScopedTempDir dir;
  const std::string log = dir.file("LASTCALL.BBS");
  const std::string base = dir.file("OUT");
  const int kMostCalls = kFirstCalls + kSplitCalls;
  std::string all;
  for (int i = 0; i < kMostCalls; ++i) all += numberedCaller(i).bytes();
  writeFile(log, all.substr(0, kFirstCalls * kRecordSize));
  const std::size_t frameLines = lineEnds(bulletinsOf(all, 0)[1]);

  std::atomic<bool> stop{false};
  std::atomic<int> logged{kFirstCalls};
  // The waits of the run under way, let go by the writer between calls.
  std::mutex runWaiting;
  HeldWaits* waits = nullptr;
  long waited = 0;
  const auto letWaitsGo = [&] {
    std::lock_guard<std::mutex> mine(runWaiting);
    if (waits == nullptr) return;
    waited += waits->begun();
    waits->letGo();
  };
  std::thread writer([&] {
    int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return;
    constexpr std::size_t kHalf = kRecordSize / 2;
    for (int i = kFirstCalls; !stop;) {
      if (i < kMostCalls) {
        const char* call = all.data() + static_cast<std::size_t>(i) * kRecordSize;
        if (::write(fd, call, kHalf) != static_cast<ssize_t>(kHalf)) break;
        ::usleep(2000);
        if (::write(fd, call + kHalf, kRecordSize - kHalf) !=
            static_cast<ssize_t>(kRecordSize - kHalf))
          break;
        logged = ++i;
      }
      letWaitsGo();
      ::usleep(500);
    }
    ::close(fd);
  });

  int failures = 0;
  long heldRuns = 0;
  for (int run = 0; run < kSplitRuns && failures < 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    HeldWaits held;
    ChildSetup setup = withStandardError();
    held.giveTo(setup);
    {
      std::lock_guard<std::mutex> mine(runWaiting);
      waits = &held;
      waited = 0;
    }
    ChildOutcome outcome = runProgram(log, base, setup);
    {
      std::lock_guard<std::mutex> mine(runWaiting);
      waits = nullptr;
      if (waited > 0) ++heldRuns;
    }
    if (outcome.status != kStatusSuccess) {
      ADD_FAILURE() << "status " << outcome.status << ": " << outcome.out << outcome.err;
      ++failures;
      continue;
    }
    const std::vector<std::string> made = madeBulletins(base);
    const int calls = callsShown(made[1], frameLines);
    ASSERT_LE(calls, logged.load());
    failures += bulletinsNotShowing(made, all, calls);
  }
  stop = true;
  writer.join();
  std::printf("split-write soak: %d runs, %ld found half a call and waited, %d false results\n",
              kSplitRuns, heldRuns, failures);
}

// A writer that keeps rewriting the log with other calls of the same
// length, now through a new file renamed over it, now in place. A run
// either shows one log in all three bulletins or says the log changed.
// Whether a free run meets a rewrite is a matter of speed, so every
// fifteenth run is held between its first and second pass while the log
// is rewritten with calls of neither log: those surely meet one.
TEST(SoakTest, ALogRewrittenDuringRunsIsNeverASuccessWithMixedBulletins) {
  constexpr int kRewriteRuns = 150;
  constexpr int kEveryHeldRun = 15;
  ScopedTempDir dir;
  const std::string log = dir.file("LASTCALL.BBS");
  const std::string base = dir.file("OUT");
  std::string logs[2];
  for (int i = 0; i < 400; ++i) logs[0] += numberedCaller(i).bytes();
  for (int i = 0; i < 400; ++i) logs[1] += numberedCaller(1000 + i).bytes();
  std::string held;
  for (int i = 0; i < 400; ++i) held += numberedCaller(2000 + i).bytes();
  const auto rewriteInPlace = [&log](const std::string& bytes) {
    int fd = ::open(log.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool whole =
        ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && whole;
  };
  std::vector<std::string> shown[2];
  for (int k = 0; k < 2; ++k) {
    MemoryFileSystem fs("LASTCALL.BBS", logs[k]);
    MemoryConsole console;
    EXPECT_EQ(performRun(std::vector<std::string>{"LASTCALL.BBS", "out/OUT"}, console, fs),
              kStatusSuccess);
    for (const PassRow& pass : kPassRows)
      shown[k].push_back(fs.files().at(std::string("out/OUT") + pass.extension));
  }
  writeFile(log, logs[0]);

  std::atomic<bool> stop{false};
  std::atomic<int> rewrites{0};
  // Held by the writer while it rewrites, and by a held run from its
  // rewrite to its end.
  std::mutex rewriting;
  std::thread writer([&] {
    for (int n = 1; !stop; ++n) {
      ::usleep(20000);
      std::lock_guard<std::mutex> mine(rewriting);
      const std::string& next = logs[n % 2];
      if (n % 4 < 2) {
        writeFile(log + ".new", next);
        ::rename((log + ".new").c_str(), log.c_str());
      } else {
        int fd = ::open(log.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) continue;
        [[maybe_unused]] ssize_t written = ::pwrite(fd, next.data(), next.size(), 0);
        ::close(fd);
      }
      ++rewrites;
    }
  });

  int falseResults = 0;
  int successes = 0;
  int changed = 0;
  int heldChanged = 0;
  for (int run = 0; run < kRewriteRuns && falseResults < 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    for (const PassRow& pass : kPassRows) writeFile(base + pass.extension, "old");
    if (run % kEveryHeldRun == kEveryHeldRun - 1) {
      StallSetup setup;
      setup.stop = true;
      StalledRun heldRun({"open", "2", log, base}, setup);
      std::lock_guard<std::mutex> mine(rewriting);
      // The first pass read calls of the two logs only; the second finds
      // none of them.
      const bool rewritten = heldRun.stalled() && rewriteInPlace(held);
      if (heldRun.stalled()) heldRun.resume();
      const int status = heldRun.wait();
      // Back to a log whose bulletins a later success may show.
      const bool restored = rewriteInPlace(logs[0]);
      const std::vector<std::string> made = madeBulletins(base);
      if (rewritten && restored && WIFEXITED(status) &&
          WEXITSTATUS(status) == kStatusCallerLogProblem &&
          made == std::vector<std::string>(3, "old")) {
        ++heldChanged;
      } else {
        ADD_FAILURE() << "a run held while the log was rewritten: stalled " << heldRun.stalled()
                      << ", rewritten " << rewritten << ", wait status " << status << ": "
                      << heldRun.out();
        ++falseResults;
      }
      continue;
    }
    ChildOutcome outcome = runProgram(log, base, withStandardError());
    const std::vector<std::string> made = madeBulletins(base);
    if (outcome.status == kStatusSuccess) {
      ++successes;
      if (made != shown[0] && made != shown[1]) {
        ADD_FAILURE() << "status 0 with bulletins of different logs";
        ++falseResults;
      }
    } else if (outcome.status == kStatusCallerLogProblem &&
               outcome.err.find("changed during the run") != std::string::npos) {
      ++changed;
      // The bulletins finished before it show the same calls; the rest are
      // old. Where only the first is new, the rewrite in place may have
      // met its read half way (a file rewritten in place is read as it is
      // at each moment), so it may show part of each log; where two are
      // new, the second read the very bytes of the first, so both are of
      // one log.
      int fresh = 0;
      for (int p = 0; p < 3; ++p) fresh += made[p] == "old" ? 0 : 1;
      for (int p = fresh; p < 3; ++p) {
        if (made[p] != "old") {
          ADD_FAILURE() << kPassRows[p].extension << " is new after an older one is not";
          ++falseResults;
        }
      }
      if (fresh >= 2) {
        const int k = made[0] == shown[0][0] ? 0 : made[0] == shown[1][0] ? 1 : -1;
        if (k < 0 || made[1] != shown[k][1]) {
          ADD_FAILURE() << "the new bulletins are not of one log";
          ++falseResults;
        }
      }
    } else {
      ADD_FAILURE() << "status " << outcome.status << ": " << outcome.out << outcome.err;
      ++falseResults;
    }
  }
  stop = true;
  writer.join();
  std::printf(
      "rewrite soak: %d free runs, %d successes, %d said the log changed; %d held runs said "
      "so; %d false, %d rewrites\n",
      successes + changed, successes, changed, heldChanged, falseResults, rewrites.load());
  EXPECT_EQ(falseResults, 0);
  EXPECT_EQ(heldChanged, kRewriteRuns / kEveryHeldRun) << "every held run met a rewrite";
}

// The waits of two runs on one base name, let go as soon as they begin,
// but a wait for the other run only once the other has ended: however long
// the other takes, a run never gives up waiting for it. Returns once both
// have ended, with the number of waits for the other run.
int letGoAsTheOtherEnds(HeldWaits& first, HeldWaits& second) {
  HeldWaits* runs[2] = {&first, &second};
  int forOtherRun = 0;
  while (!first.ended() || !second.ended()) {
    for (int i = 0; i < 2; ++i) {
      runs[i]->begun();
      if (!runs[i]->waiting() || (runs[i]->waitingForOtherRun() && !runs[1 - i]->ended())) continue;
      if (runs[i]->waitingForOtherRun()) ++forOtherRun;
      runs[i]->letGo();
    }
    const timespec look{0, 1'000'000L};
    ::nanosleep(&look, nullptr);
  }
  return forOtherRun;
}

// Rounds of two runs on one base name started 0 to 20 ms apart on a live
// log: both succeed, and the set left is one run's.
TEST(SoakTest, OverlappingRunsOnOneBaseNameLeaveOneRunsSet) {
  constexpr int kRounds = 60;
  ScopedTempDir dir;
  const std::string log = dir.file("LASTCALL.BBS");
  const std::string base = dir.file("OUT");
  const int kMostCalls = kFirstCalls + kRounds * kCallsPerRun;
  std::string all;
  for (int i = 0; i < kMostCalls; ++i) all += numberedCaller(i).bytes();
  writeFile(log, all.substr(0, kFirstCalls * kRecordSize));
  const std::size_t frameLines = lineEnds(bulletinsOf(all, 0)[1]);
  std::atomic<bool> stop{false};
  std::atomic<int> toLog{0};
  std::thread writer([&] {
    int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return;
    for (int i = kFirstCalls; i < kMostCalls && !stop;) {
      if (toLog > 0) {
        if (::write(fd, all.data() + static_cast<std::size_t>(i) * kRecordSize, kRecordSize) !=
            static_cast<ssize_t>(kRecordSize))
          break;
        ++i;
        --toLog;
      }
      ::usleep(250);
    }
    ::close(fd);
  });
  std::mt19937 random(23);
  int falseResults = 0;
  int waitedRounds = 0;
  for (int round = 0; round < kRounds && falseResults < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    toLog = kCallsPerRun;
    ChildOutcome outcomes[2];
    HeldWaits waits[2];
    ChildSetup setups[2];
    for (int k = 0; k < 2; ++k) waits[k].giveTo(setups[k]);
    std::thread first([&] { outcomes[0] = runProgram(log, base, setups[0]); });
    // The start of the second falls anywhere in the first.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    std::thread second([&] { outcomes[1] = runProgram(log, base, setups[1]); });
    if (letGoAsTheOtherEnds(waits[0], waits[1]) > 0) ++waitedRounds;
    first.join();
    second.join();
    for (const ChildOutcome& outcome : outcomes) {
      if (outcome.status != kStatusSuccess) {
        ADD_FAILURE() << "status " << outcome.status << ": " << outcome.out;
        ++falseResults;
      }
    }
    const std::vector<std::string> made = madeBulletins(base);
    const int calls = callsShown(made[1], frameLines);
    if (made != bulletinsOf(all, calls)) {
      ADD_FAILURE() << "the set mixes two runs' bulletins";
      ++falseResults;
    }
    if (listDirectory(dir.path()) !=
        std::vector<std::string>{"LASTCALL.BBS", "OUT.ANS", "OUT.ASC", "OUT.AVT"}) {
      ADD_FAILURE() << "a file is left beside the bulletins";
      ++falseResults;
    }
  }
  stop = true;
  writer.join();
  std::printf(
      "overlapping runs soak: %d rounds of two runs, %d where one waited for the other, %d false "
      "results\n",
      kRounds, waitedRounds, falseResults);
  EXPECT_EQ(falseResults, 0);
}

// A log a little over the size from which the later passes run beside the
// first, each through a handle of its own, and a writer that keeps
// changing it while the program runs. Caller i of one log and of the other
// differ in their node byte alone, so a byte read half way through a
// rewrite still belongs to one log or the other, and what any run read can
// be told from its .ASC, line by line.
constexpr int kLargeCalls = 36000;
// The most calls the appending writer logs, more than it has time for; and
// the length the cutting writer leaves, past the size from which the passes
// run side by side.
constexpr int kLargeAppended = 5000;
constexpr int kLargeCut = 35600;
static_assert(static_cast<std::uint64_t>(kLargeCut) * kRecordSize >= kOverlapWorthwhile);

struct LargeLogs {
  std::string all;    // kLargeCalls + kLargeAppended calls
  std::string first;  // the first kLargeCalls of them
  std::string other;  // the same calls on other nodes
};

const LargeLogs& largeLogs() {
  static const LargeLogs logs = [] {
    LargeLogs made;
    for (int i = 0; i < kLargeCalls + kLargeAppended; ++i) made.all += numberedCaller(i).bytes();
    made.first = made.all.substr(0, static_cast<std::size_t>(kLargeCalls) * kRecordSize);
    for (int i = 0; i < kLargeCalls; ++i)
      made.other += numberedCaller(i).node(static_cast<std::uint8_t>(201 + i % 50)).bytes();
    return made;
  }();
  return logs;
}

std::vector<std::string_view> linesOf(const std::string& text) {
  std::vector<std::string_view> lines;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
    lines.push_back(std::string_view(text).substr(from, at - from));
  return lines;
}

// What the writer does to the log, the nth time.
struct LargeWriter {
  std::string log;
  std::string replacement;  // named over the log, beside it
  int appended = 0;
  bool cut = false;
};

// `bytes` appended to the file, or written over it from its start.
bool writeInto(const std::string& path, std::string_view bytes, bool append) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | (append ? O_APPEND : 0));
  if (fd < 0) return false;
  const ssize_t written = append ? ::write(fd, bytes.data(), bytes.size())
                                 : ::pwrite(fd, bytes.data(), bytes.size(), 0);
  return ::close(fd) == 0 && written == static_cast<ssize_t>(bytes.size());
}

// Calls logged one write each, as a board logs them, up to kLargeAppended.
void appendCalls(LargeWriter& writer, int) {
  const std::string& all = largeLogs().all;
  for (int k = 0; k < 4 && writer.appended < kLargeAppended; ++k, ++writer.appended) {
    const std::size_t at = static_cast<std::size_t>(kLargeCalls + writer.appended) * kRecordSize;
    if (!writeInto(writer.log, std::string_view(all).substr(at, kRecordSize), true)) return;
  }
}

// The whole log written over with the other log's calls, then back.
void rewriteInPlace(LargeWriter& writer, int n) {
  static_cast<void>(
      writeInto(writer.log, n % 2 == 0 ? largeLogs().other : largeLogs().first, false));
}

// A new log written beside it and renamed over it, one log then the other.
void replaceByRename(LargeWriter& writer, int n) {
  writeFile(writer.replacement, n % 2 == 0 ? largeLogs().other : largeLogs().first);
  ::rename(writer.replacement.c_str(), writer.log.c_str());
}

// The log cut to fewer calls, now and then to nothing, and its calls
// logged again.
void cutAndRestore(LargeWriter& writer, int n) {
  if (!writer.cut) {
    const off_t calls = n % 6 == 0 ? 0 : kLargeCut;
    writer.cut = ::truncate(writer.log.c_str(), calls * static_cast<off_t>(kRecordSize)) == 0;
    return;
  }
  struct stat seen {};
  if (::stat(writer.log.c_str(), &seen) != 0) return;
  const std::string_view rest =
      std::string_view(largeLogs().first).substr(static_cast<std::size_t>(seen.st_size));
  writer.cut = !writeInto(writer.log, rest, true);
}

// Which logs a run may have read whole: a first part of the calls logged
// in order, or each call from one log or the other.
enum class Read { kFirstCalls, kEitherLog };

struct LargeRow {
  const char* what;
  void (*change)(LargeWriter& writer, int n);
  Read read;
  // Calls logged during a run are left for the next: only a log whose
  // calls were read changes a run's end.
  bool mayRefuse;
};

const LargeRow kLargeRows[] = {
    {"calls appended", appendCalls, Read::kFirstCalls, false},
    {"log rewritten in place", rewriteInPlace, Read::kEitherLog, true},
    {"log replaced by a rename", replaceByRename, Read::kEitherLog, true},
    {"log cut and its calls logged again", cutAndRestore, Read::kFirstCalls, true},
};

// The bulletins of the log the .ASC shows: the first calls it has lines
// for, or the calls whose lines are the other log's taken from it.
std::vector<std::string> bulletinsOfWhatWasRead(const std::string& asc, Read read,
                                                std::size_t frameLines,
                                                const std::vector<std::string_view>& otherLines) {
  const LargeLogs& logs = largeLogs();
  if (read == Read::kFirstCalls) return bulletinsOf(logs.all, callsShown(asc, frameLines));
  std::string log = logs.first;
  const std::vector<std::string_view> lines = linesOf(asc);
  std::size_t line = frameLines;
  for (int i = 0; i < kLargeCalls && line < lines.size(); ++i) {
    if (i % 5 == 0) continue;  // speed 0: no line
    if (line < otherLines.size() && lines[line] == otherLines[line]) {
      const std::size_t at = static_cast<std::size_t>(i) * kRecordSize;
      log.replace(at, kRecordSize, logs.other, at, kRecordSize);
    }
    ++line;
  }
  return bulletinsOfLog(log);
}

// The real program on a large log while a writer appends to it, rewrites
// it in place, replaces it or cuts it, the passes beside each other: a run
// ends 0 with three bulletins of one log that was, or says the log is
// wrong and leaves the old three and nothing else (never for appended
// calls alone). Every fourth run the writer is still, and that run
// succeeds with the log as it is.
TEST(SoakTest, ALargeLogChangedWhileThePassesRunSideBySide) {
  constexpr int kRunsPerRow = 40;
  constexpr int kEveryStillRun = 4;
  const LargeLogs& logs = largeLogs();
  const std::size_t frameLines = lineEnds(bulletinsOf(logs.all, 0)[1]);
  const std::vector<std::string> otherShown = bulletinsOfLog(logs.other);
  const std::vector<std::string_view> otherLines = linesOf(otherShown[1]);
  for (const LargeRow& row : kLargeRows) {
    SCOPED_TRACE(row.what);
    ScopedTempDir dir;
    ASSERT_EQ(::mkdir(dir.file("log").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dir.file("out").c_str(), 0700), 0);
    LargeWriter state{dir.file("log/LASTCALL.BBS"), dir.file("log/NEXT.BBS")};
    const std::string base = dir.file("out/OUT");
    writeFile(state.log, logs.first);

    std::atomic<bool> stop{false};
    // Held by the writer while it changes the log, and taken from it for a
    // run while the log stays as it is.
    std::mutex changing;
    int changes = 0;
    std::thread writer([&] {
      for (int n = 0; !stop; ++n) {
        {
          std::lock_guard<std::mutex> mine(changing);
          row.change(state, n);
          ++changes;
        }
        // Pauses from a fifth of a millisecond to about the length of a
        // run, so that a change falls before, during and after the passes.
        ::usleep(200 + 1500 * static_cast<unsigned>(n % 13));
      }
    });

    int successes = 0;
    int refused = 0;
    int stillRuns = 0;
    int falseResults = 0;
    for (int run = 0; run < kRunsPerRow && falseResults < 3; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      for (const PassRow& pass : kPassRows)
        writeFile(base + pass.extension, std::string("old") + pass.extension);
      const bool still = run % kEveryStillRun == kEveryStillRun - 1;
      std::unique_lock<std::mutex> held(changing, std::defer_lock);
      if (still) held.lock();
      const std::string logThen = still ? readFile(state.log) : std::string();
      const ChildOutcome outcome = runProgram(state.log, base, withStandardError());
      if (still) held.unlock();
      const std::vector<std::string> made = madeBulletins(base);
      const bool onlyBulletins = listDirectory(dir.file("out")) ==
                                 std::vector<std::string>{"OUT.ANS", "OUT.ASC", "OUT.AVT"};
      if (!onlyBulletins) {
        ADD_FAILURE() << "a file is left beside the bulletins";
        ++falseResults;
      }
      if (still) {
        ++stillRuns;
        if (outcome.status != kStatusSuccess || made != bulletinsOfLog(logThen)) {
          ADD_FAILURE() << "a run on a log left as it was: status " << outcome.status << ": "
                        << outcome.out << outcome.err;
          ++falseResults;
        }
      } else if (outcome.status == kStatusSuccess) {
        ++successes;
        if (made != bulletinsOfWhatWasRead(made[1], row.read, frameLines, otherLines)) {
          ADD_FAILURE() << "status 0 with bulletins that show different calls";
          ++falseResults;
        }
      } else if (outcome.status == kStatusCallerLogProblem) {
        ++refused;
        if (!row.mayRefuse) {
          ADD_FAILURE() << "status 1 while calls were only appended: " << outcome.err;
          ++falseResults;
        }
        for (int p = 0; p < 3; ++p) {
          if (made[p] != std::string("old") + kPassRows[p].extension) {
            ADD_FAILURE() << kPassRows[p].extension
                          << " is not the old one after status 1: " << outcome.err;
            ++falseResults;
          }
        }
      } else {
        ADD_FAILURE() << "status " << outcome.status << ": " << outcome.out << outcome.err;
        ++falseResults;
      }
    }
    stop = true;
    writer.join();
    std::printf(
        "large-log soak, %s: %d still runs, %d successes and %d refusals racing %d changes, %d "
        "false\n",
        row.what, stillRuns, successes, refused, changes, falseResults);
    EXPECT_GT(changes, kRunsPerRow) << "the writer changed the log throughout";
    EXPECT_EQ(falseResults, 0);
  }
}

}  // namespace
}  // namespace quorl::testing
