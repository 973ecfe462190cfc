// The three bulletins as one set on Windows: what Windows will not let a
// rename replace at the second or third name (a folder, a read-only file,
// a file another program holds open) fails the run with all three of last
// night's bulletins as they were, and no temporary left.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/run.h"
#include "fixtures/caller_log_bytes.h"
#include "io/windows_file_system.h"
#include "io/windows_path.h"
#include "support/memory_console.h"
#include "support/memory_diagnostics.h"
#include "support/pass_table.h"
#include "support/replace_test_clock.h"
#include "support/scoped_temp_dir.h"

namespace quorl::testing {
namespace {

std::string old(const PassRow& pass) { return std::string("old") + pass.extension; }

enum class Obstacle { kFolder, kReadOnly, kHeld };

struct Row {
  const char* what;
  Obstacle obstacle;
};

TEST(WindowsBulletinSetTest, WhatBlocksALaterBulletinLeavesLastNightsSet) {
  const Row rows[] = {
      {"a folder", Obstacle::kFolder},
      {"a read-only file", Obstacle::kReadOnly},
      {"a file another program holds open", Obstacle::kHeld},
  };
  for (const Row& row : rows) {
    for (std::size_t at : {1u, 2u}) {
      const PassRow& blocked = kPassRows[at];
      SCOPED_TRACE(std::string(row.what) + " at " + blocked.extension);
      ScopedTempDir dir;
      const std::string log = dir.file("LASTCALL.BBS");
      writeFile(log, numberedCallerLog(30));
      const std::string base = dir.file("OUT");
      for (const PassRow& pass : kPassRows)
        if (&pass != &blocked || row.obstacle != Obstacle::kFolder)
          writeFile(base + pass.extension, old(pass));
      const std::wstring target = widePath(base + blocked.extension);
      HANDLE held = INVALID_HANDLE_VALUE;
      switch (row.obstacle) {
        case Obstacle::kFolder: ASSERT_TRUE(::CreateDirectoryW(target.c_str(), nullptr)); break;
        case Obstacle::kReadOnly:
          ASSERT_TRUE(::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
          break;
        case Obstacle::kHeld:
          // A caller's session showing it: no delete sharing.
          held = ::CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
          ASSERT_NE(held, INVALID_HANDLE_VALUE);
          break;
      }
      MemoryConsole console;
      MemoryDiagnostics diagnostics;
      // The held file is held through the whole wait, which takes no time.
      ReplaceTestClock clock;
      const int status = performRun(std::vector<std::string>{log, base}, console,
                                    *makeWindowsFileSystem(clock), diagnostics);
      if (held != INVALID_HANDLE_VALUE) ::CloseHandle(held);
      EXPECT_NE(status, kStatusSuccess);
      ASSERT_EQ(diagnostics.lines().size(), 1u);
      EXPECT_NE(diagnostics.lines()[0].find(base + blocked.extension), std::string::npos)
          << diagnostics.lines()[0];
      if (row.obstacle != Obstacle::kHeld) {
        // Seen before anything is written.
        EXPECT_EQ(status, 5);
        EXPECT_EQ(console.transcript(), inPass("Runtime error 005 at 0001:0201.\r\n", blocked));
      } else {
        EXPECT_GE(clock.slept(), kReplaceWaitMilliseconds);
      }
      for (const PassRow& pass : kPassRows)
        if (&pass != &blocked || row.obstacle != Obstacle::kFolder) {
          EXPECT_TRUE(readFile(base + pass.extension) == old(pass))
              << pass.extension << " is not last night's";
        }
      EXPECT_EQ(listDirectory(dir.path()),
                (std::vector<std::string>{"LASTCALL.BBS", "OUT.ANS", "OUT.ASC", "OUT.AVT"}));
      if (row.obstacle == Obstacle::kReadOnly)
        ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
  }
}

// Windows cannot say who holds a file open: a program holding the lock's
// name keeps a run waiting as another run would, and the diagnostic says
// it may be either. The wait is on the test's clock.
TEST(WindowsBulletinSetTest, AHolderOfTheLocksNameIsAnotherRunOrAnotherProgram) {
  ScopedTempDir dir;
  const std::string log = dir.file("LASTCALL.BBS");
  writeFile(log, numberedCallerLog(30));
  const std::string base = dir.file("OUT");
  for (const PassRow& pass : kPassRows) writeFile(base + pass.extension, old(pass));
  const std::string lock = dir.file(".OUT.quorl-lock");
  writeFile(lock, "");
  HANDLE held = ::CreateFileW(widePath(lock).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  MemoryConsole console;
  MemoryDiagnostics diagnostics;
  ReplaceTestClock clock;
  const int status = performRun(std::vector<std::string>{log, base}, console,
                                *makeWindowsFileSystem(clock), diagnostics);
  ::CloseHandle(held);
  EXPECT_EQ(status, 33);
  EXPECT_EQ(console.transcript(), "Runtime error 033 at 0001:0207.\r\n");
  EXPECT_EQ(diagnostics.lines(),
            std::vector<std::string>{"quorl: cannot wait longer for base name " + base +
                                     ": another run, or another program, has held its lock "
                                     "file for 30 seconds"});
  EXPECT_GE(clock.slept(), 29000u);
  for (const PassRow& pass : kPassRows)
    EXPECT_TRUE(readFile(base + pass.extension) == old(pass)) << pass.extension;
  EXPECT_EQ(readFile(lock), "");
}

// A plain file a sysop put at the lock's name, with data in it, is no
// lock: refused at once and left as it was, never taken and kept.
TEST(WindowsBulletinSetTest, APlantedFileWithDataAtTheLocksNameIsRefusedAtOnce) {
  ScopedTempDir dir;
  const std::string log = dir.file("LASTCALL.BBS");
  writeFile(log, numberedCallerLog(30));
  const std::string base = dir.file("OUT");
  for (const PassRow& pass : kPassRows) writeFile(base + pass.extension, old(pass));
  const std::string lock = dir.file(".OUT.quorl-lock");
  writeFile(lock, "the sysop's notes");
  MemoryConsole console;
  MemoryDiagnostics diagnostics;
  ReplaceTestClock clock;
  const int status = performRun(std::vector<std::string>{log, base}, console,
                                *makeWindowsFileSystem(clock), diagnostics);
  EXPECT_EQ(status, 5);
  EXPECT_EQ(console.transcript(), "Runtime error 005 at 0001:0207.\r\n");
  EXPECT_EQ(diagnostics.lines(),
            std::vector<std::string>{"quorl: cannot take lock file " + lock +
                                     ": it holds data, which a run's lock never does; move it "
                                     "elsewhere"});
  EXPECT_EQ(clock.pauses(), 0);
  for (const PassRow& pass : kPassRows)
    EXPECT_TRUE(readFile(base + pass.extension) == old(pass)) << pass.extension;
  EXPECT_EQ(readFile(lock), "the sysop's notes");
  EXPECT_EQ(listDirectory(dir.path()), (std::vector<std::string>{".OUT.quorl-lock", "LASTCALL.BBS",
                                                                 "OUT.ANS", "OUT.ASC", "OUT.AVT"}));
}

}  // namespace
}  // namespace quorl::testing
