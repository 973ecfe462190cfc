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

#include <chrono>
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

TEST_F(RunLockTest, TheLockIsTheOwnersAloneUnderUmask022) {
  const mode_t previous = ::umask(022);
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
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    ::close(ready[0]);
    if (::setgid(nobody()->pw_gid) != 0 || ::setuid(nobody()->pw_uid) != 0) ::_exit(2);
    const int fd = ::open(lock().c_str(), O_RDONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
    const char byte = 'x';
    if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the other user could not plant the lock";
  ::close(ready[0]);

  ChildSetup setup;
  setup.captureStandardError = true;
  setup.timeoutSeconds = 40;
  const auto start = std::chrono::steady_clock::now();
  const ChildOutcome outcome = runChild(QUORL_BINARY, {log(), base()}, setup);
  const auto took = std::chrono::steady_clock::now() - start;
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);

  EXPECT_LT(took, std::chrono::seconds(1));
  EXPECT_EQ(outcome.status, 5) << outcome.out << outcome.err;
  EXPECT_EQ(outcome.out, "Runtime error 005 at 0001:0207.\r\n");
  EXPECT_EQ(outcome.err, "quorl: cannot take lock file " + lock() +
                             ": it belongs to another user; have it removed, or keep the "
                             "bulletins in a folder that only their owner can write in\n");
  expectOldBulletins();
  // It is not the program's to remove.
  EXPECT_TRUE(fileExists(lock()));
}

// What a run can never own at the lock's name is refused at once, and the
// diagnostic names the lock file, never a bulletin.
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
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScopedTempDir dir;
    writeFile(dir.file("LASTCALL.BBS"), numberedCallerLog(20));
    writeFile(dir.file("elsewhere"), "");
    const std::string lockPath = dir.file(".OUT.quorl-lock");
    ASSERT_EQ(row.make(lockPath, dir.file("elsewhere")), 0);
    ChildSetup setup;
    setup.captureStandardError = true;
    setup.timeoutSeconds = 40;
    const auto start = std::chrono::steady_clock::now();
    const ChildOutcome outcome =
        runChild(QUORL_BINARY, {dir.file("LASTCALL.BBS"), dir.file("OUT")}, setup);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(outcome.status, 5);
    EXPECT_EQ(outcome.out, "Runtime error 005 at 0001:0207.\r\n");
    EXPECT_EQ(outcome.err, "quorl: cannot take lock file " + lockPath + ": " + row.reason + "\n");
    EXPECT_EQ(listDirectory(dir.path()),
              (std::vector<std::string>{".OUT.quorl-lock", "LASTCALL.BBS", "elsewhere"}));
  }
}

}  // namespace
}  // namespace quorl::testing
