// Runs that once ended with a status that was not true, or with a bare
// signal: a log replaced or edited between passes, leftovers that were not
// the program's, two runs on one base name, a busy log taken for a damaged
// one, a misleading or raw diagnostic, a failure passed over in silence, a
// small stack. Each case is played against the built program where a
// process is what matters, else through the file-system seam.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "driver/run.h"
#include "fixtures/caller_log_bytes.h"
#include "gtest/gtest.h"
#include "io/temporary_name.h"
#include "support/faulty_file_system.h"
#include "support/memory_console.h"
#include "support/memory_diagnostics.h"
#include "support/pass_table.h"
#include "support/program_run.h"
#include "support/scoped_temp_dir.h"
#include "support/stalled_run.h"

namespace quorl::testing {
namespace {

const std::string kLineB = "\xFE Invalid structure for LASTCALL.BBS";
const std::vector<std::string> kClean = {"LASTCALL.BBS", "OUT.ANS", "OUT.ASC", "OUT.AVT"};

// Callers from `first` on, so that two logs of one length differ.
std::string callersFrom(int first, int count) {
  std::string bytes;
  for (int i = first; i < first + count; ++i) bytes += numberedCaller(i).bytes();
  return bytes;
}

const std::string kLog = callersFrom(0, 30);
const std::string kOtherLog = callersFrom(100, 30);

// What a run on a log nothing changes writes, per pass.
std::vector<std::string> bulletinsOf(const std::string& logBytes) {
  std::vector<std::string> bulletins;
  for (const PassRow& pass : kPassRows) bulletins.push_back(expectedBulletin(pass, logBytes));
  return bulletins;
}

void writeOldBulletins(const std::string& base) {
  for (const PassRow& pass : kPassRows)
    writeFile(base + pass.extension, std::string("old") + pass.extension);
}

// The first `finished` bulletins are those of `shown`, the others old.
void expectNewUpTo(const std::string& base, int finished, const std::string& shown) {
  const std::vector<std::string> made = bulletinsOf(shown);
  for (int p = 0; p < 3; ++p) {
    const bool isNew = p < finished;
    const std::string expected = isNew ? made[p] : std::string("old") + kPassRows[p].extension;
    EXPECT_TRUE(readFile(base + kPassRows[p].extension) == expected)
        << kPassRows[p].extension << (isNew ? " is not the new bulletin" : " is not the old one");
  }
}

void replaceFile(const std::string& path, const std::string& bytes) {
  writeFile(path + ".new", bytes);
  ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
}

void editInPlace(const std::string& path, off_t at, char byte) {
  int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, &byte, 1, at), 1);
  ::close(fd);
}

ChildSetup inDirectory(const std::string& directory) {
  ChildSetup setup;
  setup.workingDirectory = directory;
  return setup;
}

ChildSetup withStandardError() {
  ChildSetup setup;
  setup.captureStandardError = true;
  return setup;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// 1. Passes 2 and 3 must read the file pass 1 read, with the same bytes.
TEST(FalseSuccessTest, ALogReplacedOrEditedBetweenPassesIsLineB) {
  enum class Change { kReplace, kReplaceWithSameBytes, kEdit, kEditLastByte };
  const std::string kReplaced = "another file has its name now";
  const std::string kRewritten = "are not the same now";
  struct Row {
    const char* what;
    int open;  // the change comes just before this open of the log
    Change change;
    const std::string& says;
  } const rows[] = {
      {"rotated before the second pass", 2, Change::kReplace, kReplaced},
      {"rotated before the third pass", 3, Change::kReplace, kReplaced},
      // Only which file it is tells this one: the bytes are the same.
      {"replaced by a copy before the second pass", 2, Change::kReplaceWithSameBytes, kReplaced},
      {"replaced by a copy before the third pass", 3, Change::kReplaceWithSameBytes, kReplaced},
      {"a name edited in place before the second pass", 2, Change::kEdit, kRewritten},
      {"the last byte edited in place before the third pass", 3, Change::kEditLastByte, kRewritten},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScopedTempDir dir;
    const std::string log = dir.file("LASTCALL.BBS");
    writeFile(log, kLog);
    writeOldBulletins(dir.file("OUT"));
    FaultyFileSystem fs;
    fs.beforeCall(FsOp::kOpenForReading, row.open, [&] {
      switch (row.change) {
        case Change::kReplace: replaceFile(log, kOtherLog); break;
        case Change::kReplaceWithSameBytes: replaceFile(log, kLog); break;
        case Change::kEdit: editInPlace(log, 3, 'X'); break;
        case Change::kEditLastByte: editInPlace(log, kLog.size() - 1, '\x01'); break;
      }
    });
    MemoryConsole console;
    MemoryDiagnostics diagnostics;
    EXPECT_EQ(performRun(std::vector<std::string>{log, dir.file("OUT")}, console, fs, diagnostics),
              kStatusCallerLogProblem);
    EXPECT_EQ(console.transcript(), kLineB);
    ASSERT_EQ(diagnostics.lines().size(), 1u);
    EXPECT_TRUE(contains(diagnostics.lines()[0], "changed during the run: "))
        << diagnostics.lines()[0];
    EXPECT_TRUE(contains(diagnostics.lines()[0], row.says)) << diagnostics.lines()[0];
    // No bulletin is put in place before the last pass has read the log.
    expectNewUpTo(dir.file("OUT"), 0, kLog);
    EXPECT_EQ(listDirectory(dir.path()), kClean);
  }
}

// 1. The same against the real program: the log rotated while it runs.
TEST(FalseSuccessProgramTest, ALogRotatedDuringTheRunIsNotASuccess) {
  ScopedTempDir dir;
  const std::string log = dir.file("LASTCALL.BBS");
  writeFile(log, kLog);
  writeOldBulletins(dir.file("OUT"));
  StallSetup setup;
  setup.stop = true;
  StalledRun run({"open", "2", log, dir.file("OUT")}, setup);
  ASSERT_TRUE(run.stalled());
  replaceFile(log, kOtherLog);
  run.resume();
  const int status = run.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kStatusCallerLogProblem) << run.out();
  expectNewUpTo(dir.file("OUT"), 0, kLog);
}

// 2. Files that look a little like leftovers, and are not the program's.
TEST(FalseSuccessProgramTest, FilesTheProgramDidNotMakeSurviveTheLeftoverSweep) {
  ScopedTempDir dir;
  writeFile(dir.file("LASTCALL.BBS"), kLog);
  const std::vector<std::string> theirs = {
      ".Y.ANS.20260101",  // a dated backup
      ".Y.ASC.todolist",  // a note
  };
  for (const std::string& name : theirs) writeFile(dir.file(name), "the sysop's own");
  writeFile(dir.file("notes.txt"), "kept");
  ASSERT_EQ(::symlink("notes.txt", dir.file(".Y.AVT.abcdefgh").c_str()), 0);
  ChildOutcome outcome = runChild(QUORL_BINARY, {dir.file("LASTCALL.BBS"), dir.file("Y")});
  EXPECT_EQ(outcome.status, kStatusSuccess) << outcome.out;
  for (const std::string& name : theirs)
    EXPECT_EQ(readFile(dir.file(name)), "the sysop's own") << name;
  EXPECT_EQ(readFile(dir.file(".Y.AVT.abcdefgh")), "kept");
  EXPECT_EQ(readFile(dir.file("notes.txt")), "kept");
}

// 2. The caller log itself named like a leftover of the bulletins.
TEST(FalseSuccessProgramTest, ACallerLogNamedLikeALeftoverSurvives) {
  ScopedTempDir dir;
  writeFile(dir.file(".CALLS.ANS.20260101"), kLog);
  ChildOutcome outcome =
      runChild(QUORL_BINARY, {".CALLS.ANS.20260101", "CALLS"}, inDirectory(dir.path()));
  EXPECT_EQ(outcome.status, kStatusSuccess) << outcome.out;
  EXPECT_EQ(readFile(dir.file(".CALLS.ANS.20260101")), kLog);
}

// 2. Another user's files in a shared sticky directory, run as root: even
// those of the temporaries' form that begin as a bulletin does, or are
// empty, as a run of that user's killed just after its create leaves them.
// (temporary_file_test.cc has the rule without root.)
TEST(FalseSuccessProgramTest, AnotherUsersFilesSurviveARunAsRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  ScopedTempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
  writeFile(dir.file("LASTCALL.BBS"), kLog);
  const std::vector<std::string> made = bulletinsOf(kLog);
  struct Theirs {
    std::string name;
    std::string bytes;
  } const theirs[] = {
      {".Y.ANS.abcdEFGH", "another user's"},
      {".Y.ASC.01234567", "another user's"},
      {".Y.AVT.zzzzzzzz", "another user's"},
      {temporaryName("Y.ANS", "nobodysempty"), ""},
      {temporaryName("Y.ASC", "nobodysbegun"), made[1].substr(0, 10)},
      {temporaryName("Y.AVT", "nobodyswhole"), made[2]},
  };
  for (const Theirs& file : theirs) {
    writeFile(dir.file(file.name), file.bytes);
    ASSERT_EQ(::chown(dir.file(file.name).c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  }
  ChildOutcome outcome = runChild(QUORL_BINARY, {dir.file("LASTCALL.BBS"), dir.file("Y")});
  EXPECT_EQ(outcome.status, kStatusSuccess) << outcome.out;
  for (const Theirs& file : theirs) {
    ASSERT_TRUE(fileExists(dir.file(file.name))) << file.name;
    EXPECT_EQ(readFile(dir.file(file.name)), file.bytes) << file.name;
  }
}

// 3. A second run on the same base name while the first is at its rename:
// the first must still finish, and the set must be one run's.
TEST(FalseSuccessProgramTest, ASecondRunDuringTheFirstsRenameBreaksNeither) {
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporary" : "unnamed temporary");
    ScopedTempDir dir;
    const std::string log = dir.file("LASTCALL.BBS");
    writeFile(log, kLog);
    StallSetup setup;
    setup.stop = true;
    setup.named = named;
    StalledRun first({"rename", "1", log, dir.file("OUT")}, setup);
    ASSERT_TRUE(first.stalled());
    ChildOutcome second;
    // The second's waits are held until the first has ended, however long
    // that takes.
    HeldWaits waits;
    ChildSetup secondSetup;
    waits.giveTo(secondSetup);
    std::thread other([&] {
      second = runChild(QUORL_QUICK_BINARY, {"1", log, dir.file("OUT")}, secondSetup);
    });
    // The first goes on once the second has found it there.
    EXPECT_TRUE(waits.awaitBegun(1)) << "the second run did not wait for the first";
    first.resume();
    const int status = first.wait();
    waits.letAllGo();
    other.join();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kStatusSuccess) << first.out();
    EXPECT_EQ(second.status, kStatusSuccess) << second.out;
    expectNewUpTo(dir.file("OUT"), 3, kLog);
    EXPECT_EQ(listDirectory(dir.path()), kClean);
  }
}

// 3. A run that keeps its turn too long: the second waits, bounded, and then
// says so, with nothing written.
TEST(FalseSuccessTest, ARunWaitsForAnotherOnItsBaseNameThenSaysWhy) {
  ScopedTempDir dir;
  writeFile(dir.file("LASTCALL.BBS"), kLog);
  writeOldBulletins(dir.file("OUT"));
  FileHandle held = kNoFile;
  RunLockState state = RunLockState::kBusy;
  ASSERT_EQ(platformFileSystem().lockRun(dir.file(".OUT.quorl-lock"), &held, &state), 0);
  ASSERT_EQ(state, RunLockState::kTaken);
  FaultyFileSystem fs;
  MemoryConsole console;
  MemoryDiagnostics diagnostics;
  EXPECT_EQ(performRun(std::vector<std::string>{dir.file("LASTCALL.BBS"), dir.file("OUT")}, console,
                       fs, diagnostics),
            33);
  EXPECT_EQ(console.transcript(), "Runtime error 033 at 0001:0207.\r\n");
  EXPECT_EQ(diagnostics.lines(),
            std::vector<std::string>{"quorl: cannot wait longer for base name " + dir.file("OUT") +
                                     ": another run on it has not finished in 30 seconds"});
  // A try every 50 ms for 30 seconds.
  EXPECT_EQ(fs.calls(FsOp::kWaitForOtherRun), 599);
  EXPECT_EQ(fs.calls(FsOp::kCreateExclusive) + fs.calls(FsOp::kCreateTemporary), 0);
  expectNewUpTo(dir.file("OUT"), 0, kLog);
  EXPECT_EQ(platformFileSystem().unlockRun(dir.file(".OUT.quorl-lock"), held), 0);
  EXPECT_EQ(listDirectory(dir.path()), kClean);
}

// 4. (A call finished and the next begun during the wait: the table of
// live_log_test.cc, and the split-write soak in soak_test.cc.)

// 5. A log cut to whole records while the first pass reads it did not end
// inside a record, whatever the read block held.
TEST(FalseSuccessTest, ALogCutWhileReadSaysItEndedShort) {
  ScopedTempDir dir;
  const std::string log = dir.file("LASTCALL.BBS");
  writeFile(log, callersFrom(0, 1000));  // more than one read block
  FaultyFileSystem fs;
  fs.beforeCall(FsOp::kRead, 2, [&] { ASSERT_EQ(::truncate(log.c_str(), 500 * kRecordSize), 0); });
  MemoryConsole console;
  MemoryDiagnostics diagnostics;
  EXPECT_EQ(performRun(std::vector<std::string>{log, dir.file("OUT")}, console, fs, diagnostics),
            kStatusCallerLogProblem);
  ASSERT_EQ(diagnostics.lines().size(), 1u);
  EXPECT_TRUE(contains(diagnostics.lines()[0], "short of its length")) << diagnostics.lines()[0];
  EXPECT_FALSE(contains(diagnostics.lines()[0], "after record")) << diagnostics.lines()[0];
}

// 6. Terminal controls in a file name never reach standard error raw.
TEST(FalseSuccessProgramTest, ControlsInAFileNameNeverReachStandardErrorRaw) {
  const std::string raw[] = {
      "\x9B", "\xC2\x9B", "\xFF", "\xE2\x80\xAE", "\x1B", "\x7F",
  };
  for (const std::string& control : raw) {
    ScopedTempDir dir;
    const std::string log = dir.file("LOG" + control + "2J");
    ChildOutcome outcome = runChild(QUORL_BINARY, {log, dir.file("OUT")}, withStandardError());
    EXPECT_EQ(outcome.status, kStatusCallerLogProblem);
    EXPECT_FALSE(outcome.err.empty());
    EXPECT_FALSE(contains(outcome.err, control)) << outcome.err;
  }
}

// 7. (A directory that cannot be opened to sync: program_test.cc.)
// 7. The lock on a named temporary is what keeps other runs off it.
TEST(FalseSuccessTest, ATemporaryThatCannotBeLockedIsNotWritten) {
  ScopedTempDir dir;
  writeFile(dir.file("LASTCALL.BBS"), kLog);
  writeOldBulletins(dir.file("OUT"));
  FaultyFileSystem fs;  // named temporaries only
  fs.failCall(FsOp::kLockExclusive, 1, ENOLCK);
  MemoryConsole console;
  EXPECT_EQ(
      performRun(std::vector<std::string>{dir.file("LASTCALL.BBS"), dir.file("OUT")}, console, fs),
      101);
  EXPECT_EQ(console.transcript(), "Runtime error 101 at 0001:0201.\r\n");
  expectNewUpTo(dir.file("OUT"), 0, kLog);
  EXPECT_EQ(listDirectory(dir.path()), kClean);
}

// 8. A small stack or address space: the run ends on its own terms, never
// by a bare signal.
void expectNoBareSignal(const ChildOutcome& outcome, const std::string& limit) {
  EXPECT_EQ(outcome.signal, 0) << limit;
  // The dynamic loader's own refusal (127) comes before the program runs.
  if (outcome.status != kStatusSuccess && outcome.status != 127) {
    EXPECT_TRUE(outcome.out.starts_with("Runtime error ")) << limit << ": " << outcome.out;
    EXPECT_TRUE(outcome.err.starts_with("quorl: ")) << limit << ": " << outcome.err;
  }
}

TEST(FalseSuccessProgramTest, ASmallStackEndsTheRunWithoutABareSignal) {
  ScopedTempDir dir;
  writeFile(dir.file("LASTCALL.BBS"), callersFrom(0, 1000));
  for (unsigned long kib : {128ul, 64ul, 24ul}) {
    ChildSetup setup;
    setup.stackLimit = kib * 1024;
    setup.captureStandardError = true;
    ChildOutcome outcome =
        runChild(QUORL_BINARY, {dir.file("LASTCALL.BBS"), dir.file("OUT")}, setup);
    expectNoBareSignal(outcome, "ulimit -s " + std::to_string(kib));
  }
}

TEST(FalseSuccessProgramTest, ASmallAddressSpaceEndsTheRunWithoutABareSignal) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' shadow memory needs the address space";
#endif
  ScopedTempDir dir;
  writeFile(dir.file("LASTCALL.BBS"), callersFrom(0, 1000));
  auto runWithin = [&](unsigned long kib) {
    ChildSetup setup;
    setup.addressSpaceLimit = kib * 1024;
    setup.captureStandardError = true;
    return runChild(QUORL_BINARY, {dir.file("LASTCALL.BBS"), dir.file("OUT")}, setup);
  };
  // The smallest limit at which the loader can map the libraries, and from
  // there on the range where the run itself runs short: every 10 KiB.
  unsigned long refused = 1024, loads = 64 * 1024;
  ASSERT_NE(runWithin(loads).status, 127);
  while (loads - refused > 10) {
    const unsigned long middle = (refused + loads) / 2;
    (runWithin(middle).status == 127 ? refused : loads) = middle;
  }
  int successes = 0;
  for (unsigned long kib = loads; kib <= loads + 800; kib += 10) {
    const ChildOutcome outcome = runWithin(kib);
    expectNoBareSignal(outcome, "ulimit -v " + std::to_string(kib));
    if (outcome.status == kStatusSuccess) ++successes;
  }
  EXPECT_GT(successes, 0) << "the range reaches limits a run fits in";
}

}  // namespace
}  // namespace quorl::testing
