// The run lock is the sysop's own: no other user can open it, let alone
// hold it and stop every run, and a file at its name that a run cannot own
// is refused at once, named, with what is wrong and what to do.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "driver/run.h"
#include "fixtures/caller_log_bytes.h"
#include "gtest/gtest.h"
#include "support/faulty_file_system.h"
#include "support/memory_console.h"
#include "support/memory_diagnostics.h"
#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

namespace quorl::testing {
namespace {

const std::vector<std::string> kClean = {"LASTCALL.BBS", "OUT.ANS", "OUT.ASC", "OUT.AVT"};

const passwd* nobody() { return ::getpwnam("nobody"); }

// Whether another user can open `path`: all such a user needs to take its
// lock in the moment before the run does, or keep it once the run is gone,
// and so keep every run waiting.
bool anotherUserCanOpen(const std::string& path) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(nobody()->pw_gid) != 0 || ::setuid(nobody()->pw_uid) != 0) ::_exit(2);
    ::_exit(::open(path.c_str(), O_RDONLY | O_NOFOLLOW) >= 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "could not become nobody";
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Forks a process that, as nobody, opens `path` with `flags` and holds an
// exclusive flock on it until killed; gives its pid once it holds the
// lock, or -1 when it could not.
pid_t holdAsNobody(const std::string& path, int flags) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t holder = ::fork();
  if (holder == 0) {
    ::close(ready[0]);
    if (::setgid(nobody()->pw_gid) != 0 || ::setuid(nobody()->pw_uid) != 0) ::_exit(2);
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
    const char byte = 'x';
    if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  const bool holding = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  if (holding) return holder;
  ::waitpid(holder, nullptr, 0);
  return -1;
}

class RunLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(log(), numberedCallerLog(20));
    writeOldBulletins();
  }
  std::string log() const { return dir_.file("LASTCALL.BBS"); }
  std::string base() const { return dir_.file("OUT"); }
  std::string lock() const { return dir_.file(".OUT.quorl-lock"); }
  void writeOldBulletins() const {
    for (const char* ext : {".ANS", ".ASC", ".AVT"})
      writeFile(base() + ext, std::string("old") + ext);
  }
  void expectOldBulletins() const {
    for (const char* ext : {".ANS", ".ASC", ".AVT"})
      EXPECT_TRUE(readFile(base() + ext) == std::string("old") + ext)
          << ext << " is not last night's";
  }
  // Runs the program with `during` called while the run holds its lock,
  // before the first bulletin is made.
  template <typename During>
  int runHolding(During during) {
    FaultyFileSystem fs;
    fs.beforeCall(FsOp::kVisitNames, 1, during);
    MemoryConsole console;
    return performRun(std::vector<std::string>{log(), base()}, console, fs);
  }

  ScopedTempDir dir_;
};

// Under the usual umask, and under one that takes the owner's own bits.
TEST_F(RunLockTest, TheLockIsTheOwnersAloneWhateverTheUmask) {
  for (const mode_t umask : {mode_t{022}, mode_t{0277}}) {
    SCOPED_TRACE(umask);
    const mode_t previous = ::umask(umask);
    mode_t mode = 0;
    uid_t owner = 0;
    const int status = runHolding([&] {
      struct stat info;
      ASSERT_EQ(::lstat(lock().c_str(), &info), 0);
      mode = info.st_mode & 07777;
      owner = info.st_uid;
    });
    ::umask(previous);
    EXPECT_EQ(status, kStatusSuccess);
    EXPECT_EQ(mode, 0600u);
    EXPECT_EQ(owner, ::geteuid());
    EXPECT_EQ(listDirectory(dir_.path()), kClean);
  }
}

TEST_F(RunLockTest, AnotherUserCannotOpenTheLockToHoldIt) {
  if (::geteuid() != 0 || nobody() == nullptr) GTEST_SKIP() << "needs root and a user nobody";
  // The folder is open to all, as a shared one is.
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0777), 0);
  const mode_t previous = ::umask(022);
  bool opened = true;
  const int status = runHolding([&] { opened = anotherUserCanOpen(lock()); });
  ::umask(previous);
  EXPECT_EQ(status, kStatusSuccess);
  EXPECT_FALSE(opened) << "another user opened the run lock";
  EXPECT_EQ(listDirectory(dir_.path()), kClean);
}

// Planted in a shared sticky folder by another user, who holds it: no run
// of the sysop's could ever take it.
TEST_F(RunLockTest, ALockFileOfAnotherOwnerIsRefusedAtOnce) {
  if (::geteuid() != 0 || nobody() == nullptr) GTEST_SKIP() << "needs root and a user nobody";
  ASSERT_EQ(::chmod(dir_.path().c_str(), 01777), 0);
  const pid_t holder = holdAsNobody(lock(), O_RDONLY | O_CREAT | O_EXCL);
  ASSERT_NE(holder, -1) << "the other user could not plant the lock";

  ChildSetup setup;
  setup.captureStandardError = true;
  setup.timeoutSeconds = 40;
  ScopedTempDir logs;
  logSystemCalls(setup.environment, logs.file("calls"));
  const ChildOutcome outcome = runChild(QUORL_BINARY, {log(), base()}, setup);
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);

  // At once: not one wait for the lock's holder.
  const std::vector<std::string> calls = systemCallsOf(logs.file("calls"));
  EXPECT_EQ(waitsIn(calls), 0) << "refused only after waiting: " << ::testing::PrintToString(calls);
  EXPECT_EQ(outcome.status, 5) << outcome.out << outcome.err;
  EXPECT_EQ(outcome.out, "Runtime error 005 at 0001:0207.\r\n");
  EXPECT_EQ(outcome.err, "quorl: cannot take lock file " + lock() +
                             ": it belongs to another user; have it removed, or keep the "
                             "bulletins in a folder that only their owner can write in\n");
  expectOldBulletins();
  // It is not the program's to remove.
  EXPECT_TRUE(fileExists(lock()));
}

// What a file at the lock's name is, to see that a refused run left it so.
struct Kept {
  mode_t mode;
  nlink_t links;
  std::string bytes;
  bool operator==(const Kept&) const = default;
};

Kept keptOf(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return {0, 0, "(gone)"};
  return {info.st_mode, info.st_nlink, S_ISREG(info.st_mode) ? readFile(path) : ""};
}

int plantFile(const std::string& path, const char* bytes, mode_t mode) {
  writeFile(path, bytes);
  return ::chmod(path.c_str(), mode);
}

// The same rule without root: the file system says whose the file at the
// lock's name is, and one that is another user's is never the run's, even
// where the platform would take it over as a killed run's.
TEST_F(RunLockTest, ALockFileTheFileSystemSaysIsAnotherUsersIsNeverTheRuns) {
  // Empty and for its owner alone, as a run killed outright leaves it.
  ASSERT_EQ(plantFile(lock(), "", 0600), 0);
  FaultyFileSystem fs;
  fs.ownedByAnotherUser(lock());
  MemoryConsole console;
  MemoryDiagnostics diagnostics;
  EXPECT_EQ(performRun(std::vector<std::string>{log(), base()}, console, fs, diagnostics), 5);
  EXPECT_EQ(console.transcript(), "Runtime error 005 at 0001:0207.\r\n");
  EXPECT_EQ(diagnostics.lines(),
            std::vector<std::string>{"quorl: cannot take lock file " + lock() +
                                     ": it belongs to another user; have it removed, or keep the "
                                     "bulletins in a folder that only their owner can write in"});
  expectOldBulletins();
  // Refused at once, with no bulletin begun, and the lock given back.
  EXPECT_EQ(fs.calls(FsOp::kWaitForOtherRun), 0);
  EXPECT_EQ(fs.calls(FsOp::kCreateExclusive) + fs.calls(FsOp::kCreateTemporary), 0);
  EXPECT_EQ(fs.calls(FsOp::kUnlockRun), 1);
  EXPECT_EQ(fs.openDescriptors(), 0u);
}

// An owner that cannot be learnt (as on a FAT drive) is no reason to
// refuse a lock the platform took.
TEST_F(RunLockTest, ALockWhoseOwnerCannotBeLearntIsKept) {
  FaultyFileSystem fs;
  fs.failCall(FsOp::kOwnedByUser, 1, EIO);
  MemoryConsole console;
  EXPECT_EQ(performRun(std::vector<std::string>{log(), base()}, console, fs), kStatusSuccess);
  bool asked = false;
  for (const FsCall& call : fs.trace())
    asked = asked || (call.op == FsOp::kOwnedByUser && call.path == lock());
  EXPECT_TRUE(asked) << "the lock's owner was never asked for";
  EXPECT_EQ(listDirectory(dir_.path()), kClean);
}

// What a run can never own at the lock's name is refused at once, and the
// diagnostic names the lock file, never a bulletin. Only a lock a run left
// is taken over: the user's own, empty, for the user alone, with no other
// name; anything else is someone's file, left as it was, mode and all.
TEST_F(RunLockTest, WhatIsNotALockFileAtItsNameIsRefusedAndNamed) {
  struct Row {
    const char* what;
    int (*make)(const std::string& path, const std::string& elsewhere);
    const char* reason;
  } const rows[] = {
      {"a FIFO",
       [](const std::string& path, const std::string&) { return ::mkfifo(path.c_str(), 0600); },
       "it is not a regular file (a FIFO, a device or a socket); remove it"},
      {"a folder",
       [](const std::string& path, const std::string&) { return ::mkdir(path.c_str(), 0700); },
       "it is a folder, not a file; remove it"},
      {"a symbolic link",
       [](const std::string& path, const std::string& elsewhere) {
         return ::symlink(elsewhere.c_str(), path.c_str());
       },
       "it is a symbolic link; remove it"},
      // ln TODAY.ANS .OUT.quorl-lock: the board's own file, readable by all.
      {"a hard link to a file readable by all",
       [](const std::string& path, const std::string& elsewhere) {
         return ::link(elsewhere.c_str(), path.c_str());
       },
       "it is another name of a file that has more than one (a hard link); remove this name, "
       "and the file keeps its others"},
      {"a hard link to an empty file of the owner's alone",
       [](const std::string& path, const std::string& elsewhere) {
         return plantFile(elsewhere, "", 0600) == 0 ? ::link(elsewhere.c_str(), path.c_str()) : -1;
       },
       "it is another name of a file that has more than one (a hard link); remove this name, "
       "and the file keeps its others"},
      {"the sysop's notes, for the owner alone",
       [](const std::string& path, const std::string&) { return plantFile(path, "notes", 0600); },
       "it holds data, which a run's lock never does; move it elsewhere"},
      {"an empty file others may open",
       [](const std::string& path, const std::string&) { return plantFile(path, "", 0644); },
       "other users may open it, which a run's lock never lets them; move it elsewhere"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScopedTempDir dir;
    writeFile(dir.file("LASTCALL.BBS"), numberedCallerLog(20));
    ASSERT_EQ(plantFile(dir.file("elsewhere"), "TODAY", 0644), 0);
    const std::string lockPath = dir.file(".OUT.quorl-lock");
    ASSERT_EQ(row.make(lockPath, dir.file("elsewhere")), 0);
    const Kept lockBefore = keptOf(lockPath);
    const Kept elsewhereBefore = keptOf(dir.file("elsewhere"));
    ChildSetup setup;
    setup.captureStandardError = true;
    setup.timeoutSeconds = 40;
    // Outside the folder, whose listing is checked.
    ScopedTempDir logs;
    logSystemCalls(setup.environment, logs.file("calls"));
    const ChildOutcome outcome =
        runChild(QUORL_BINARY, {dir.file("LASTCALL.BBS"), dir.file("OUT")}, setup);
    const std::vector<std::string> calls = systemCallsOf(logs.file("calls"));
    EXPECT_EQ(waitsIn(calls), 0) << "refused only after waiting: "
                                 << ::testing::PrintToString(calls);
    EXPECT_EQ(outcome.status, 5);
    EXPECT_EQ(outcome.out, "Runtime error 005 at 0001:0207.\r\n");
    EXPECT_EQ(outcome.err, "quorl: cannot take lock file " + lockPath + ": " + row.reason + "\n");
    EXPECT_EQ(listDirectory(dir.path()),
              (std::vector<std::string>{".OUT.quorl-lock", "LASTCALL.BBS", "elsewhere"}));
    EXPECT_TRUE(keptOf(lockPath) == lockBefore) << "the file at the lock's name was changed";
    EXPECT_TRUE(keptOf(dir.file("elsewhere")) == elsewhereBefore) << "its other name changed";
  }
}

// Another user who can open a file at the lock's name, and holds it, would
// keep every run waiting for a run that does not exist: refused at once,
// with no wait at all.
TEST_F(RunLockTest, AFileAnotherUserHoldsAtTheLocksNameIsRefusedWithoutWaiting) {
  if (::geteuid() != 0 || nobody() == nullptr) GTEST_SKIP() << "needs root and a user nobody";
  struct Row {
    const char* what;
    bool hardLink;  // else an empty file of the owner's that others may open
  } const rows[] = {{"a hard link to a bulletin", true}, {"an empty file readable by all", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    if (row.hardLink) {
      ASSERT_EQ(::link((base() + ".ANS").c_str(), lock().c_str()), 0);
    } else {
      ASSERT_EQ(plantFile(lock(), "", 0644), 0);
    }
    const pid_t holder = holdAsNobody(lock(), O_RDONLY);
    ASSERT_NE(holder, -1) << "the other user could not hold the file";
    const Kept before = keptOf(lock());

    FaultyFileSystem fs;
    MemoryConsole console;
    MemoryDiagnostics diagnostics;
    const int status =
        performRun(std::vector<std::string>{log(), base()}, console, fs, diagnostics);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);

    EXPECT_EQ(status, 5);
    EXPECT_EQ(console.transcript(), "Runtime error 005 at 0001:0207.\r\n");
    EXPECT_EQ(fs.calls(FsOp::kWaitForOtherRun), 0);
    ASSERT_EQ(diagnostics.lines().size(), 1u);
    EXPECT_EQ(diagnostics.lines()[0].rfind("quorl: cannot take lock file " + lock() + ": ", 0), 0u)
        << diagnostics.lines()[0];
    EXPECT_TRUE(keptOf(lock()) == before) << "the file at the lock's name was changed";
    expectOldBulletins();
    ASSERT_EQ(::unlink(lock().c_str()), 0);
  }
}

// A lock file that cannot be removed once the bulletins are in place is
// said, and the run has still done its work: status 0.
// A lock its run is removing is seen for a moment with no name left (a
// link count of 0): the next run looks again instead of refusing it as a
// hard link, and takes its turn.
TEST_F(RunLockTest, ALockSeenAsItsRunRemovesItIsNoHardLink) {
  // Empty and for its owner alone, as a run killed outright leaves it.
  ASSERT_EQ(plantFile(lock(), "", 0600), 0);
  ChildSetup setup;
  setup.captureStandardError = true;
  setup.timeoutSeconds = 40;
  ScopedTempDir logs;
  logSystemCalls(setup.environment, logs.file("calls"));
  setup.environment.push_back("QUORL_LOCK_BEING_REMOVED=1");
  const ChildOutcome outcome = runChild(QUORL_BINARY, {log(), base()}, setup);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  for (const char* ext : {".ANS", ".ASC", ".AVT"})
    EXPECT_NE(readFile(base() + ext), std::string("old") + ext) << ext << " is not new";
  EXPECT_EQ(listDirectory(dir_.path()), kClean);
}

TEST_F(RunLockTest, ALockFileLeftAfterAGoodRunIsSaidAndTheStatusStaysZero) {
  FaultyFileSystem fs;
  fs.failCall(FsOp::kUnlockRun, 1, EIO);
  MemoryConsole console;
  MemoryDiagnostics diagnostics;
  EXPECT_EQ(performRun(std::vector<std::string>{log(), base()}, console, fs, diagnostics),
            kStatusSuccess);
  EXPECT_EQ(diagnostics.lines(),
            std::vector<std::string>{"quorl: cannot remove lock file " + lock() +
                                     ": Input/output error; the bulletins are new"});
  for (const char* ext : {".ANS", ".ASC", ".AVT"})
    EXPECT_NE(readFile(base() + ext), std::string("old") + ext) << ext << " is not new";
}

}  // namespace
}  // namespace quorl::testing
