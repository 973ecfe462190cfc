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
#include "support/faulty_file_system.h"
#include "support/memory_console.h"
#include "support/memory_diagnostics.h"
#include "support/pass_table.h"
#include "support/replace_test_clock.h"
#include "support/scoped_temp_dir.h"

namespace quorl::testing {
namespace {

std::string old(const PassRow& pass) { return std::string("old") + pass.extension; }

enum class Obstacle { kFolder, kReadOnly, kHeld, kHeldSharingDelete };

struct Row {
  const char* what;
  Obstacle obstacle;
};

TEST(WindowsBulletinSetTest, WhatBlocksALaterBulletinLeavesLastNightsSet) {
  const Row rows[] = {
      {"a folder", Obstacle::kFolder},
      {"a read-only file", Obstacle::kReadOnly},
      {"a file another program holds open", Obstacle::kHeld},
      // Its delete opens, but the move over it fails (Wine): the set is
      // tried again until the wait runs out.
      {"a file a reader that shares its deletion holds open", Obstacle::kHeldSharingDelete},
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
      const bool isHeld =
          row.obstacle == Obstacle::kHeld || row.obstacle == Obstacle::kHeldSharingDelete;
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
        case Obstacle::kHeldSharingDelete:
          held = ::CreateFileW(target.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
          ASSERT_NE(held, INVALID_HANDLE_VALUE);
          break;
      }
      MemoryConsole console;
      MemoryDiagnostics diagnostics;
      // The held file is held through the whole wait, which takes no time.
      ReplaceTestClock clock;
      const int status = performRun(std::vector<std::string>{log, base}, console,
                                    *makeWindowsFileSystem(clock), diagnostics);
      // While it is held, Wine keeps the name of a removed old copy of the
      // held bulletin (a second name of the file held) until the holder
      // lets go; nothing else is there.
      for (const std::string& name : listDirectory(dir.path())) {
        if (name != "LASTCALL.BBS" && name != "OUT.ANS" && name != "OUT.ASC" && name != "OUT.AVT") {
          EXPECT_EQ(name.rfind(std::string(".OUT") + blocked.extension + ".quorl-old-", 0), 0u)
              << name << " left while the holder holds " << blocked.extension;
        }
      }
      if (held != INVALID_HANDLE_VALUE) ::CloseHandle(held);
      EXPECT_NE(status, kStatusSuccess);
      ASSERT_EQ(diagnostics.lines().size(), 1u);
      EXPECT_NE(diagnostics.lines()[0].find(base + blocked.extension), std::string::npos)
          << diagnostics.lines()[0];
      if (!isHeld) {
        // Seen before anything is written.
        EXPECT_EQ(status, 5);
        EXPECT_EQ(console.transcript(), inPass("Runtime error 005 at 0001:0201.\r\n", blocked));
      } else {
        // Access denied, or a sharing violation where the move said so.
        EXPECT_TRUE(status == 5 || status == 32) << status;
        EXPECT_GE(clock.slept(), kReplaceWaitMilliseconds);
        EXPECT_LT(clock.slept(), kReplaceWaitMilliseconds + 2 * kReplaceRetryPause);
        EXPECT_EQ(diagnostics.lines()[0],
                  "quorl: cannot rename the new file to " + base + blocked.extension +
                      ": it is in use by another program, still after a wait of 10 seconds");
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

// A reader that shares its deletion holds a later bulletin for part of
// the wait (Wine's move fails over it): the run waits with all three old
// at every pause, and once the reader lets go puts all three new in place.
TEST(WindowsBulletinSetTest, AReaderOfALaterBulletinIsWaitedForWithTheSetWhole) {
  constexpr int kLetGoAt = 5;  // the pause at which the reader lets go
  const std::string logBytes = numberedCallerLog(30);
  for (std::size_t at : {1u, 2u}) {
    const PassRow& blocked = kPassRows[at];
    SCOPED_TRACE(std::string("held at ") + blocked.extension);
    ScopedTempDir dir;
    const std::string log = dir.file("LASTCALL.BBS");
    writeFile(log, logBytes);
    const std::string base = dir.file("OUT");
    for (const PassRow& pass : kPassRows) writeFile(base + pass.extension, old(pass));
    HANDLE held = ::CreateFileW(widePath(base + blocked.extension).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ReplaceTestClock clock;
    std::vector<std::string> split;
    clock.atPause = [&](int pauses) {
      for (const PassRow& pass : kPassRows)
        if (readFile(base + pass.extension) != old(pass))
          split.push_back(std::string(pass.extension) + " new at pause " + std::to_string(pauses));
      if (pauses == kLetGoAt) ::CloseHandle(held);
    };
    MemoryConsole console;
    MemoryDiagnostics diagnostics;
    const int status = performRun(std::vector<std::string>{log, base}, console,
                                  *makeWindowsFileSystem(clock), diagnostics);
    if (clock.pauses() < kLetGoAt) ::CloseHandle(held);
    EXPECT_EQ(split, std::vector<std::string>{}) << "the set was split while the run waited";
    EXPECT_EQ(status, kStatusSuccess)
        << (diagnostics.lines().empty() ? "" : diagnostics.lines()[0]);
    // Tried again at the first pause after the reader let go.
    EXPECT_EQ(clock.pauses(), kLetGoAt);
    for (const PassRow& pass : kPassRows)
      EXPECT_TRUE(readFile(base + pass.extension) == expectedBulletin(pass, logBytes))
          << pass.extension << " is not the new one";
    EXPECT_EQ(listDirectory(dir.path()),
              (std::vector<std::string>{"LASTCALL.BBS", "OUT.ANS", "OUT.ASC", "OUT.AVT"}));
  }
}

// Only a bulletin held open is waited for: any other failure of a later
// rename puts the earlier ones back at once, after one try.
TEST(WindowsBulletinSetTest, AnotherFailureOfALaterRenameIsNotTriedAgain) {
  const struct {
    const char* what;
    int rename;
    int error;
    int status;
  } rows[] = {
      {"the second rename denied", 2, ERROR_ACCESS_DENIED, 5},
      {"the third rename on a full disk", 3, ERROR_DISK_FULL, 101},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ScopedTempDir dir;
    const std::string log = dir.file("LASTCALL.BBS");
    writeFile(log, numberedCallerLog(30));
    const std::string base = dir.file("OUT");
    for (const PassRow& pass : kPassRows) writeFile(base + pass.extension, old(pass));
    ReplaceTestClock clock;
    const auto windows = makeWindowsFileSystem(clock);
    FaultyFileSystem fs(*windows);
    fs.failCall(FsOp::kRename, row.rename, row.error);
    MemoryConsole console;
    MemoryDiagnostics diagnostics;
    const int status = performRun(std::vector<std::string>{log, base}, console, fs, diagnostics);
    EXPECT_EQ(status, row.status);
    // The renames up to the failed one, and one put-back for each before it.
    EXPECT_EQ(fs.calls(FsOp::kRename), 2 * row.rename - 1);
    EXPECT_EQ(fs.calls(FsOp::kAwaitReplaceable), 3);
    EXPECT_EQ(clock.pauses(), 0);
    for (const PassRow& pass : kPassRows)
      EXPECT_TRUE(readFile(base + pass.extension) == old(pass)) << pass.extension;
    EXPECT_EQ(listDirectory(dir.path()),
              (std::vector<std::string>{"LASTCALL.BBS", "OUT.ANS", "OUT.ASC", "OUT.AVT"}));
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
