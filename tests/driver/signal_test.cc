// A run ended by a signal at any point leaves no temporary file behind: the
// handler removes a named one, an unnamed one vanishes by itself, and what a
// kill that cannot be handled leaves, the next run removes. The old
// bulletins stay as they were, and the parent still sees the signal.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fixtures/caller_log_bytes.h"
#include "gtest/gtest.h"
#include "support/pass_table.h"
#include "support/program_run.h"
#include "support/scoped_temp_dir.h"
#include "support/stalled_run.h"

namespace quorl::testing {
namespace {

// Where a run is held when the signal comes.
struct Stage {
  const char* what;
  const char* operation;  // as stalling_quorl names it
  int nth;
  bool named;       // the file system has no unnamed temporary files
  int finished;     // bulletins new after a signal there: none, or all three
  bool leavesName;  // a named temporary exists at that point
  int killed;       // bulletins already new at that point, which a kill leaves
};
// A signal that comes while the bulletins are put in place waits for the
// last rename, so that the set is never split, and the run then ends with
// status 0: all three are new. A kill cannot wait.
const Stage kStages[] = {
    {"before the first create", "create", 1, false, 0, false, 0},
    {"named, just created, before the program knows", "created", 1, true, 0, true, 0},
    {"unnamed, while written", "write", 1, false, 0, false, 0},
    {"named, while written", "write", 1, true, 0, true, 0},
    {"inside the first read", "read", 1, false, 0, false, 0},
    {"unnamed, at its naming", "name", 1, false, 0, false, 0},
    {"unnamed, just named, before the program knows", "named", 1, false, 0, true, 0},
    {"named, before the first rename", "rename", 1, true, 3, true, 0},
    {"between the first and second pass", "open", 2, false, 0, false, 0},
    {"named, between the first and second rename", "rename", 2, true, 3, true, 1},
    {"named, before the last rename", "rename", 3, true, 3, true, 2},
    {"just after the run lock is made", "locked", 1, false, 0, false, 0},
    {"unnamed, all three just named, before the renames", "named", 3, false, 0, true, 0},
};

class SignalTest : public ::testing::Test {
 protected:
  // A fresh directory for each stage, so that what one leaves cannot hide
  // in what another leaves.
  void SetUp() override {
    dirs_.push_back(std::make_unique<ScopedTempDir>());
    writeFile(log(), numberedCallerLog(40));
    for (const PassRow& pass : kPassRows)
      writeFile(base() + pass.extension, std::string("old") + pass.extension);
  }
  const ScopedTempDir& dir() const { return *dirs_.back(); }
  std::string log() const { return dir().file("LASTCALL.BBS"); }
  std::string base() const { return dir().file("OUT"); }
  std::vector<std::string> cleanDirectory() const {
    return {"LASTCALL.BBS", "OUT.ANS", "OUT.ASC", "OUT.AVT"};
  }
  // The first `finished` bulletins are new, the others as they were.
  void expectBulletins(int finished) const {
    for (int p = 0; p < 3; ++p) {
      const std::string old = std::string("old") + kPassRows[p].extension;
      if (p < finished) {
        EXPECT_NE(readFile(base() + kPassRows[p].extension), old) << kPassRows[p].extension;
      } else {
        EXPECT_EQ(readFile(base() + kPassRows[p].extension), old) << kPassRows[p].extension;
      }
    }
  }
  // Sends `signal` to the stalled run and checks how it ended: with 0 and
  // no title picture once all three were new, else by the signal; either
  // way nothing but the set is left, new or old as `finished` says.
  void expectStopEnds(StalledRun& run, int signal, int finished) const {
    ASSERT_EQ(::kill(run.pid(), signal), 0);
    const int status = run.wait();
    if (finished == 3) {
      ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(run.out(), "") << "no title picture";
    } else {
      ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
      EXPECT_EQ(WTERMSIG(status), signal);
    }
    EXPECT_EQ(listDirectory(dir().path()), cleanDirectory());
    expectBulletins(finished);
  }
  StalledRun stall(const Stage& stage, const StallSetup& extra = {}) {
    StallSetup setup = extra;
    setup.named = stage.named;
    return StalledRun({stage.operation, std::to_string(stage.nth), log(), base()}, setup);
  }

  std::vector<std::unique_ptr<ScopedTempDir>> dirs_;
};

class StopBySignal : public SignalTest, public ::testing::WithParamInterface<int> {};

TEST_P(StopBySignal, LeavesNoTemporaryFileAndTheOldBulletins) {
  const int stopSignal = GetParam();
  for (const Stage& stage : kStages) {
    SCOPED_TRACE(stage.what);
    if (&stage != kStages) SetUp();
    StalledRun run = stall(stage);
    ASSERT_TRUE(run.stalled());
    if (stage.leavesName) {
      ASSERT_GT(listDirectory(dir().path()).size(), 4u);
    }
    expectStopEnds(run, stopSignal, stage.finished);
  }
}

// Every signal whose default action ends the process, but SIGKILL, which
// cannot be caught, and SIGPIPE and SIGXFSZ, which become failed writes;
// the fault signals too, sent by another process as these are.
INSTANTIATE_TEST_SUITE_P(Signals, StopBySignal,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1,
                                           SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL, SIGPWR,
                                           SIGSYS, SIGTRAP, SIGSEGV, SIGBUS, SIGFPE, SIGILL),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

// A fault of the program's own while the bulletins are put in place ends
// it at once, by that fault: it cannot go on, so it does not wait.
TEST_F(SignalTest, AFaultOfTheProgramsOwnAtTheRenamesEndsItAtOnce) {
  for (const Stage& stage : kStages) {
    if (std::string_view(stage.operation) != "rename") continue;
    SCOPED_TRACE(stage.what);
    if (&stage != kStages) SetUp();
    StallSetup setup;
    setup.fault = true;
    StalledRun run = stall(stage, setup);
    ASSERT_TRUE(run.stalled());
    const int status = run.wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    expectBulletins(stage.killed);
  }
}

// A signal held at the renames, when a later rename is then refused and
// the set put back, ends the run as a signal before the renames does:
// the old set, and nothing left of the new one or of the old ones' second
// names.
TEST_F(SignalTest, ASignalHeldWhileARefusedRenameIsUndoneLeavesTheOldSet) {
  struct Row {
    const char* what;
    int at;       // the rename the signal comes at
    int refused;  // the rename then refused
  };
  const Row rows[] = {
      {"at the first rename, the second refused", 1, 2},
      {"at the second rename, the third refused", 2, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (&row != rows) SetUp();
    StallSetup setup;
    setup.named = true;
    setup.refusedRename = row.refused;
    StalledRun run({"rename", std::to_string(row.at), log(), base()}, setup);
    ASSERT_TRUE(run.stalled());
    expectStopEnds(run, SIGTERM, 0);
  }
}

TEST_F(SignalTest, WhatAKillLeavesTheNextRunRemoves) {
  for (const Stage& stage : kStages) {
    SCOPED_TRACE(stage.what);
    if (&stage != kStages) SetUp();
    {
      StalledRun run = stall(stage);
      ASSERT_TRUE(run.stalled());
      ASSERT_EQ(::kill(run.pid(), SIGKILL), 0);
      const int status = run.wait();
      ASSERT_TRUE(WIFSIGNALED(status));
    }
    // An unnamed temporary file vanishes with the process; the run lock's
    // file stays, empty, for the next run to take over.
    if (!stage.leavesName) {
      std::vector<std::string> left = cleanDirectory();
      left.insert(left.begin(), ".OUT.quorl-lock");
      EXPECT_EQ(listDirectory(dir().path()), left);
    }
    expectBulletins(stage.killed);
    ChildOutcome next = runChild(QUORL_BINARY, {log(), base()});
    EXPECT_EQ(next.status, 0) << next.out;
    EXPECT_EQ(listDirectory(dir().path()), cleanDirectory());
  }
}

// A second run on the base name waits for the first, which still holds its
// temporary; it goes on once the first has gone, and leaves a clean set.
TEST_F(SignalTest, ARunStillWritingIsWaitedForAndItsTemporaryLeftAlone) {
  const Stage& writing = kStages[3];  // named, while written
  StalledRun run = stall(writing);
  ASSERT_TRUE(run.stalled());
  const std::vector<std::string> during = listDirectory(dir().path());
  ASSERT_EQ(during.size(), 6u);  // the log, three old bulletins, the lock, the temporary
  ChildOutcome other;
  // The second's waits are held: the third lasts until the first has gone,
  // however long the first takes to go.
  HeldWaits waits;
  ChildSetup setup;
  waits.giveTo(setup);
  std::thread second([&] { other = runChild(QUORL_QUICK_BINARY, {"1", log(), base()}, setup); });
  for (long wait = 1; wait < 3 && waits.awaitBegun(wait); ++wait) waits.letGo();
  EXPECT_TRUE(waits.awaitBegun(3)) << "the second run ended without waiting for the first";
  EXPECT_EQ(listDirectory(dir().path()), during);
  ASSERT_EQ(::kill(run.pid(), SIGTERM), 0);
  run.wait();
  waits.letAllGo();
  second.join();
  EXPECT_EQ(other.status, 0) << other.out;
  EXPECT_EQ(listDirectory(dir().path()), cleanDirectory());
  expectBulletins(3);
}

// nohup and a shell's background jobs start the program with some signals
// ignored; they must stay ignored.
TEST_F(SignalTest, SignalsIgnoredAtTheStartStayIgnored) {
  for (int ignored : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
    SCOPED_TRACE(sigabbrev_np(ignored));
    if (ignored != SIGHUP) SetUp();
    StallSetup setup;
    setup.ignored = {ignored};
    StalledRun run = stall(kStages[2], setup);  // unnamed, while written
    ASSERT_TRUE(run.stalled());
    ASSERT_EQ(::kill(run.pid(), ignored), 0);
    // Ignored signals are dropped when sent, so this one ends it.
    ASSERT_EQ(::kill(run.pid(), SIGUSR1), 0);
    const int status = run.wait();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGUSR1);
    EXPECT_EQ(listDirectory(dir().path()), cleanDirectory());
  }
}

// With the later passes on threads of their own beside the first: a pass
// held at one of its calls while the signal is handled on the main thread,
// then going on as a thread the signal did not interrupt does (a pass on
// the main thread is held as before). Whatever each thread was making,
// nothing is left.
const Stage kStagesBeside[] = {
    {"a later pass, before its create", "create", 2, false, 0, false, 0},
    {"named, a later pass just before its create", "creating", 2, true, 0, false, 0},
    {"named, a later pass just created, before it knows", "created", 2, true, 0, true, 0},
    {"named, a pass while written", "write", 2, true, 0, true, 0},
    {"a later pass at its open of the log", "open", 2, false, 0, false, 0},
    {"named, a later pass at its open of the log", "open", 3, true, 0, true, 0},
    {"a pass inside a read", "read", 3, false, 0, false, 0},
};

TEST_F(SignalTest, AStopWhileThePassesRunSideBySideLeavesNothing) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    for (const Stage& stage : kStagesBeside) {
      SCOPED_TRACE(std::string(stage.what) + ", " + sigabbrev_np(signal));
      SetUp();
      StallSetup setup;
      setup.beside = true;
      StalledRun run = stall(stage, setup);
      ASSERT_TRUE(run.stalled());
      if (stage.leavesName) {
        ASSERT_GT(listDirectory(dir().path()).size(), 4u);
      }
      expectStopEnds(run, signal, 0);
    }
  }
}

// Last night's large bulletins go on threads of their own once the new set
// is in place. A stop while one thread removes its old copy waits until
// every one is gone, then ends the run with the set new: none is left
// behind by a process that ended under a thread still removing.
TEST_F(SignalTest, AStopAsTheOldCopiesGoSideBySideEndsWithTheSetNewAndNoneLeft) {
  const Stage stages[] = {
      {"the first old copy on a thread of its own", "dropping", 1, false, 3, false, 3},
      {"the second old copy on a thread of its own", "dropping", 2, false, 3, false, 3},
      {"named, an old copy on a thread of its own", "dropping", 2, true, 3, false, 3},
  };
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGSEGV}) {
    for (const Stage& stage : stages) {
      SCOPED_TRACE(std::string(stage.what) + ", " + sigabbrev_np(signal));
      SetUp();
      StallSetup setup;
      setup.beside = true;
      StalledRun run = stall(stage, setup);
      ASSERT_TRUE(run.stalled());
      expectStopEnds(run, signal, 3);
    }
  }
}

}  // namespace
}  // namespace quorl::testing
