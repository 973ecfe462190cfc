// The three bulletins are one set: a run puts all three in place at its
// end, or leaves all three of the night before as they were. What can be
// seen before the first byte is written is refused before it is written.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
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

namespace quorl::testing {
namespace {

std::string callersFrom(int first, int count) {
  std::string bytes;
  for (int i = first; i < first + count; ++i) bytes += numberedCaller(i).bytes();
  return bytes;
}

std::string old(const PassRow& pass) { return std::string("old") + pass.extension; }

class BulletinSetTest : public ::testing::Test {
 protected:
  std::string log() const { return dir_.file("LASTCALL.BBS"); }
  std::string base() const { return dir_.file("OUT"); }
  void writeOldBulletins() {
    for (const PassRow& pass : kPassRows) writeFile(base() + pass.extension, old(pass));
  }
  int run() {
    return performRun(std::vector<std::string>{log(), base()}, console_, fs_, diagnostics_);
  }
  // Last night's three, byte for byte, and nothing else beside the log.
  void expectLastNightsSet() {
    for (const PassRow& pass : kPassRows)
      EXPECT_TRUE(readFile(base() + pass.extension) == old(pass))
          << pass.extension << " is not last night's";
    EXPECT_EQ(listDirectory(dir_.path()),
              (std::vector<std::string>{"LASTCALL.BBS", "OUT.ANS", "OUT.ASC", "OUT.AVT"}));
  }

  ScopedTempDir dir_;
  FaultyFileSystem fs_;
  MemoryConsole console_;
  MemoryDiagnostics diagnostics_;
};

// A folder at a later name would fail that bulletin's rename after the
// earlier ones were put in place; it is seen before anything is written.
TEST_F(BulletinSetTest, AFolderAtALaterNameIsRefusedBeforeAnythingIsWritten) {
  for (std::size_t at : {1u, 2u}) {
    const PassRow& pass = kPassRows[at];
    SCOPED_TRACE(std::string("a folder at ") + pass.extension);
    ScopedTempDir dir;
    const std::string log = dir.file("LASTCALL.BBS");
    writeFile(log, numberedCallerLog(30));
    for (const PassRow& p : kPassRows)
      if (&p != &pass) writeFile(dir.file("OUT") + p.extension, old(p));
    ASSERT_EQ(::mkdir((dir.file("OUT") + pass.extension).c_str(), 0755), 0);
    FaultyFileSystem fs;
    MemoryConsole console;
    MemoryDiagnostics diagnostics;
    EXPECT_EQ(performRun(std::vector<std::string>{log, dir.file("OUT")}, console, fs, diagnostics),
              5);
    EXPECT_EQ(console.transcript(), inPass("Runtime error 005 at 0001:0201.\r\n", pass));
    EXPECT_EQ(diagnostics.lines(),
              std::vector<std::string>{"quorl: cannot create " + dir.file("OUT") + pass.extension +
                                       ": it is a folder, not a file"});
    EXPECT_EQ(fs.calls(FsOp::kCreateExclusive) + fs.calls(FsOp::kCreateTemporary), 0);
    EXPECT_EQ(fs.calls(FsOp::kWrite), 0);
    for (const PassRow& p : kPassRows)
      if (&p != &pass) {
        EXPECT_TRUE(readFile(dir.file("OUT") + p.extension) == old(p))
            << p.extension << " is not last night's";
      }
    EXPECT_EQ(listDirectory(dir.path()),
              (std::vector<std::string>{"LASTCALL.BBS", "OUT.ANS", "OUT.ASC", "OUT.AVT"}));
  }
}

// Overwritten in place, without truncating, while the first pass reads it:
// the first bulletin mixes both logs, and only the second pass's read of
// the same bytes shows it. Nothing may be in place before that read.
TEST_F(BulletinSetTest, ALogOverwrittenInPlaceDuringTheFirstPassLeavesLastNightsSet) {
  const std::string before = callersFrom(0, 1000);  // two read blocks
  const std::string after = callersFrom(5000, 1000);
  writeFile(log(), before);
  writeOldBulletins();
  fs_.beforeCall(FsOp::kRead, 2, [&] {
    const int fd = ::open(log().c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, after.data(), after.size(), 0), static_cast<ssize_t>(after.size()));
    ::close(fd);
  });
  EXPECT_EQ(run(), kStatusCallerLogProblem);
  EXPECT_EQ(console_.transcript(), "\xFE Invalid structure for LASTCALL.BBS");
  ASSERT_EQ(diagnostics_.lines().size(), 1u);
  EXPECT_NE(diagnostics_.lines()[0].find("changed during the run"), std::string::npos)
      << diagnostics_.lines()[0];
  expectLastNightsSet();
  EXPECT_EQ(fs_.calls(FsOp::kRename), 0);
}

// A failure at any point of any pass: no bulletin is put in place.
TEST_F(BulletinSetTest, AFailureInTheLastPassLeavesAllThreeOld) {
  writeFile(log(), numberedCallerLog(30));
  writeOldBulletins();
  // Every pass writes its bulletin in one block; the third is the .AVT.
  fs_.failCall(FsOp::kWrite, 3, ENOSPC);
  EXPECT_EQ(run(), 101);
  EXPECT_EQ(console_.transcript(), "Runtime error 101 at 0003:0202.\r\n");
  EXPECT_EQ(fs_.calls(FsOp::kCreateExclusive), 3);  // every pass wrote its own
  expectLastNightsSet();
}

// What a run killed while it put the set in place left of an old
// bulletin, the next run tidies before it writes: a second name of the
// bulletin goes, an old one whose bulletin's name is empty (killed between
// its two moves) goes back to that name, and one that another file has
// replaced goes. That run fails in its last pass here, so what is left is
// last night's set, whole.
TEST_F(BulletinSetTest, WhatAKilledRunLeftOfAnOldBulletinIsTidied) {
  const std::string kept = ".OUT.ANS.quorl-old-abcdefghijkl";
  struct Row {
    const char* what;
    bool secondName;  // the kept file is another name of OUT.ANS
    bool nameEmpty;   // there is no OUT.ANS
  } const rows[] = {
      {"a second name of the bulletin", true, false},
      {"the bulletin's name empty", false, true},
      {"replaced by another file", false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScopedTempDir dir;
    const std::string log = dir.file("LASTCALL.BBS");
    const std::string base = dir.file("OUT");
    writeFile(log, numberedCallerLog(30));
    for (const PassRow& pass : kPassRows) writeFile(base + pass.extension, old(pass));
    if (row.secondName) {
      ASSERT_EQ(::link((base + ".ANS").c_str(), dir.file(kept).c_str()), 0);
    } else {
      writeFile(dir.file(kept), row.nameEmpty ? old(kPassRows[0]) : "the night before's");
      if (row.nameEmpty) {
        ASSERT_EQ(::unlink((base + ".ANS").c_str()), 0);
      }
    }
    FaultyFileSystem fs;
    fs.failCall(FsOp::kWrite, 3, ENOSPC);
    MemoryConsole console;
    MemoryDiagnostics diagnostics;
    EXPECT_EQ(performRun(std::vector<std::string>{log, base}, console, fs, diagnostics), 101);
    for (const PassRow& pass : kPassRows)
      EXPECT_TRUE(readFile(base + pass.extension) == old(pass)) << pass.extension;
    EXPECT_EQ(listDirectory(dir.path()),
              (std::vector<std::string>{"LASTCALL.BBS", "OUT.ANS", "OUT.ASC", "OUT.AVT"}));
  }
}

// A rename that fails after earlier ones went through puts those back:
// the second or the third, over old bulletins or none, with hard links or
// on a file system without them (the old one moved aside instead).
TEST_F(BulletinSetTest, ARenameThatFailsAfterAnotherIsUndone) {
  struct Row {
    int nth;  // which rename fails
    int error;
    bool oldOnes;
    bool links;
  } const rows[] = {
      {2, EIO, true, true},   {3, ENOSPC, true, true}, {2, EIO, false, true},
      {3, EIO, false, true},  {2, EIO, true, false},   {3, ENOSPC, true, false},
      {3, EIO, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("rename " + std::to_string(row.nth) + (row.oldOnes ? ", over old ones" : "") +
                 (row.links ? "" : ", without links"));
    ScopedTempDir dir;
    const std::string log = dir.file("LASTCALL.BBS");
    const std::string base = dir.file("OUT");
    writeFile(log, numberedCallerLog(30));
    if (row.oldOnes)
      for (const PassRow& pass : kPassRows) writeFile(base + pass.extension, old(pass));
    FaultyFileSystem fs;
    if (!row.links) fs.withoutLinks();
    fs.failCall(FsOp::kRename, row.nth, row.error);
    MemoryConsole console;
    MemoryDiagnostics diagnostics;
    EXPECT_EQ(performRun(std::vector<std::string>{log, base}, console, fs, diagnostics), 101);
    const PassRow& failed = kPassRows[row.nth - 1];
    EXPECT_EQ(console.transcript(), inPass("Runtime error 101 at 0001:0205.\r\n", failed));
    EXPECT_EQ(diagnostics.lines(),
              std::vector<std::string>{"quorl: cannot rename the new file to " + base +
                                       failed.extension + ": " + std::strerror(row.error)});
    std::vector<std::string> left = {"LASTCALL.BBS"};
    if (row.oldOnes) {
      for (const PassRow& pass : kPassRows) {
        EXPECT_TRUE(readFile(base + pass.extension) == old(pass))
            << pass.extension << " is not last night's";
        left.push_back(std::string("OUT") + pass.extension);
      }
    }
    EXPECT_EQ(listDirectory(dir.path()), left);
  }
}

// Where putting an old bulletin back fails too, the run has a status of
// its own, and the sysop is told what each name holds and where the old
// one is kept.
TEST_F(BulletinSetTest, AFailedPutBackHasItsOwnStatusAndSaysWhatIsNew) {
  const std::string logBytes = numberedCallerLog(30);
  writeFile(log(), logBytes);
  writeOldBulletins();
  fs_.failCall(FsOp::kRename, 3, EIO);  // the .AVT's
  fs_.failCall(FsOp::kRename, 4, EIO);  // the .ASC's put back, the first
  EXPECT_EQ(run(), 99);
  EXPECT_EQ(console_.transcript(), "Runtime error 099 at 0003:0205.\r\n");
  const std::string io = std::strerror(EIO);
  const std::string start = "quorl: cannot rename the new file to " + base() + ".AVT: " + io +
                            "; then cannot put back the old " + base() + ".ASC: " + io + "; " +
                            base() + ".ASC is new, its old one kept as " + dir_.path() +
                            "/.OUT.ASC.quorl-old-";
  const std::string end = "; " + base() + ".ANS and " + base() + ".AVT are as they were";
  ASSERT_EQ(diagnostics_.lines().size(), 1u);
  const std::string& line = diagnostics_.lines()[0];
  EXPECT_EQ(line.substr(0, start.size()), start) << line;
  ASSERT_GE(line.size(), start.size() + end.size()) << line;
  EXPECT_EQ(line.substr(line.size() - end.size()), end) << line;
  const std::string kept =
      dir_.path() + "/" +
      line.substr(line.find("/.OUT.ASC.quorl-old-") + 1,
                  line.size() - end.size() - line.find("/.OUT.ASC.quorl-old-") - 1);
  EXPECT_TRUE(readFile(base() + ".ANS") == old(kPassRows[0]));
  EXPECT_TRUE(readFile(base() + ".ASC") == expectedBulletin(kPassRows[1], logBytes));
  EXPECT_TRUE(readFile(base() + ".AVT") == old(kPassRows[2]));
  EXPECT_TRUE(readFile(kept) == old(kPassRows[1])) << kept;
}

// Another user's file at a later name in a sticky folder that is not the
// sysop's (as /tmp is) cannot be renamed over: it is refused before
// anything is written.
TEST_F(BulletinSetTest, AnotherUsersFileInAStickyFolderIsRefusedBeforeAnythingIsWritten) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to be a second user";
  constexpr uid_t kSysop = 65534;
  ScopedTempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
  const std::string log = dir.file("LASTCALL.BBS");
  writeFile(log, numberedCallerLog(30));
  ASSERT_EQ(::chmod(log.c_str(), 0644), 0);
  const std::string avt = dir.file("OUT.AVT");
  writeFile(avt, "someone else's");  // root's, not the sysop's
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(kSysop) != 0 || ::setuid(kSysop) != 0) ::_exit(126);
    FaultyFileSystem fs;
    MemoryConsole console;
    MemoryDiagnostics diagnostics;
    const int status =
        performRun(std::vector<std::string>{log, dir.file("OUT")}, console, fs, diagnostics);
    const bool said = diagnostics.lines() ==
                      std::vector<std::string>{
                          "quorl: cannot create " + avt +
                          ": it belongs to another user, in a folder where only a file's owner "
                          "may replace it; have it removed, or keep the bulletins in a folder of "
                          "the sysop's own"};
    const bool wrote = fs.calls(FsOp::kWrite) != 0;
    ::_exit(status == 5 && said && !wrote ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "not refused with status 5 before a write";
  EXPECT_EQ(listDirectory(dir.path()), (std::vector<std::string>{"LASTCALL.BBS", "OUT.AVT"}));
  EXPECT_TRUE(readFile(avt) == "someone else's");
}

// The three are synced before the first is put in place, then renamed one
// after another, and then their folder is synced: without that sync a
// crash can undo renames the run reported as done.
TEST_F(BulletinSetTest, TheFolderIsSyncedAfterTheLastRename) {
  writeFile(log(), numberedCallerLog(30));
  writeOldBulletins();
  ASSERT_EQ(run(), kStatusSuccess);
  std::vector<std::string> renamed;
  std::size_t lastSync = 0, firstRename = 0, lastRename = 0, folderSync = 0, folderSyncs = 0;
  const std::vector<FsCall>& trace = fs_.trace();
  for (std::size_t i = 0; i < trace.size(); ++i) {
    const FsCall& call = trace[i];
    if (call.op == FsOp::kSync) lastSync = i;
    if (call.op == FsOp::kRename) {
      if (renamed.empty()) firstRename = i;
      renamed.push_back(call.path);
      lastRename = i;
    }
    if (call.op == FsOp::kSyncDirectory && call.path == dir_.path()) {
      folderSync = i;
      ++folderSyncs;
    }
  }
  EXPECT_EQ(renamed, (std::vector<std::string>{base() + ".ANS", base() + ".ASC", base() + ".AVT"}));
  EXPECT_EQ(fs_.calls(FsOp::kSync), 3);
  EXPECT_LT(lastSync, firstRename);
  EXPECT_EQ(folderSyncs, 1u);
  EXPECT_GT(folderSync, lastRename) << "the folder is not synced after the last rename";
}

// The same in the built program's own system calls, which a library
// preloaded into it writes down: the folder itself is opened and fsynced
// after the third rename, so that the renames are on the disk when the
// run ends.
TEST(BulletinSetProgramTest, TheFolderIsFsyncedAfterTheLastRename) {
  ScopedTempDir dir;
  writeFile(dir.file("LASTCALL.BBS"), numberedCallerLog(30));
  ChildSetup setup;
  setup.environment = {"LD_PRELOAD=" QUORL_SYSTEM_CALL_LOG_LIBRARY,
                       "QUORL_SYSTEM_CALL_LOG=" + dir.file("calls"),
                       // A sanitizer's runtime would refuse to come after it.
                       "ASAN_OPTIONS=verify_asan_link_order=0"};
  ChildOutcome outcome = runChild(QUORL_BINARY, {dir.file("LASTCALL.BBS"), dir.file("OUT")}, setup);
  ASSERT_EQ(outcome.status, kStatusSuccess) << outcome.out;
  std::vector<std::string> calls;
  const std::string logged = readFile(dir.file("calls"));
  for (std::size_t at = 0, end; (end = logged.find('\n', at)) != std::string::npos; at = end + 1)
    calls.push_back(logged.substr(at, end - at));
  std::vector<std::string> targets;
  std::size_t lastRename = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].rfind("renameat ", 0) != 0) continue;
    targets.push_back(calls[i].substr(calls[i].rfind(' ') + 1));
    lastRename = i;
  }
  ASSERT_EQ(targets, (std::vector<std::string>{dir.file("OUT.ANS"), dir.file("OUT.ASC"),
                                               dir.file("OUT.AVT")}))
      << ::testing::PrintToString(calls);
  EXPECT_EQ(std::count(calls.begin() + static_cast<std::ptrdiff_t>(lastRename) + 1, calls.end(),
                       "fsync " + dir.path()),
            1)
      << ::testing::PrintToString(calls);
}

}  // namespace
}  // namespace quorl::testing
