// The Windows file system under the bulletin file and the caller log, on
// real files: what the BBS and its callers do to them meanwhile, and the
// Windows error codes of each failure.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bulletin/bulletin_file.h"
#include "io/file_system.h"
#include "io/windows_file_system.h"
#include "io/windows_path.h"
#include "support/faulty_file_system.h"
#include "support/replace_test_clock.h"
#include "support/scoped_temp_dir.h"
#include "support/visited_names.h"

namespace quorl::testing {
namespace {

// Opens a file as another program would, with the sharing it chooses.
HANDLE openAsOtherProgram(const std::string& path, DWORD access, DWORD sharing) {
  return ::CreateFileW(widePath(path).c_str(), access, sharing, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A caller's BBS session showing the old bulletin: read access, and no
// delete sharing, which is what keeps a file from being replaced.
HANDLE holdLikeAReader(const std::string& path) {
  return openAsOtherProgram(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
}

// The first failure, if any.
std::optional<BulletinFile::Failure> writeBulletin(FileSystem& fs, const std::string& target,
                                                   const std::string& text,
                                                   const LeftoverRules& rules = {}) {
  BulletinFile out(fs, target);
  if (auto failure = out.create(rules)) return failure;
  out.put(text);
  return out.commit();
}

std::optional<BulletinFile::Failure> writeBulletin(const std::string& target,
                                                   const std::string& text,
                                                   const LeftoverRules& rules = {}) {
  return writeBulletin(platformFileSystem(), target, text, rules);
}

// The first bytes of a file as the program's own reads see them; a failed
// step is reported and gives what was read so far.
std::string readThroughFileSystem(const std::string& path) {
  FileSystem& fs = platformFileSystem();
  FileHandle file = kNoFile;
  if (const IoError error = fs.openForReading(path, &file)) {
    ADD_FAILURE() << "cannot open " << path << ": " << error.code;
    return {};
  }
  char bytes[64];
  std::size_t got = 0;
  EXPECT_EQ(fs.read(file, bytes, sizeof bytes, &got), 0);
  EXPECT_EQ(fs.close(file), 0);
  return std::string(bytes, got);
}

// A caller reading the old bulletin, whether it shares the file's deletion
// or not: the rename fails at once, said to be held, and leaves the old
// one and no temporary. The wait for it is the put-in-place's, with the
// set whole.
TEST(WindowsFileSystemTest, ARenameOverAHeldBulletinFailsAtOnceAndLeavesNoTemporary) {
  const struct {
    const char* what;
    DWORD sharing;
  } rows[] = {
      {"a reader that does not share deletion", FILE_SHARE_READ | FILE_SHARE_WRITE},
      {"a reader that shares deletion", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ScopedTempDir dir;
    const std::string target = dir.file("YESTERDY.ASC");
    writeFile(target, "old bulletin");
    HANDLE reader = openAsOtherProgram(target, GENERIC_READ, row.sharing);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE) << ::GetLastError();
    ReplaceTestClock clock;
    {
      auto failure = writeBulletin(*makeWindowsFileSystem(clock), target, "new bulletin");
      if (!failure) {
        // Windows 10's POSIX rename replaces a file under a reader that
        // shares its deletion (Wine's does not): then it is the new one.
        EXPECT_NE(row.sharing & FILE_SHARE_DELETE, 0u) << "replaced under a reader";
        ::CloseHandle(reader);
        EXPECT_EQ(readFile(target), "new bulletin");
        continue;
      }
      EXPECT_EQ(failure->step, BulletinFile::Step::kRename);
      // Windows says sharing violation or access denied, and the program
      // knows it was held.
      const int code = failure->error;
      EXPECT_EQ(failure->fault, IoFault::kHeldOpen) << failure->error;
      EXPECT_TRUE(code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED) << code;
      EXPECT_EQ(clock.pauses(), 0) << "the rename waited";
    }
    ::CloseHandle(reader);
    EXPECT_EQ(readFile(target), "old bulletin");
    EXPECT_EQ(listDirectory(dir.path()), std::vector<std::string>{"YESTERDY.ASC"});
  }
}

// Before the first bulletin is replaced, the run waits for a caller
// reading any of the three; one that is not there yet holds nothing up.
TEST(WindowsFileSystemTest, AwaitReplaceableWaitsForACallerReadingAnyOfThem) {
  ScopedTempDir dir;
  const std::vector<std::string> targets = {dir.file("Y.ANS"), dir.file("Y.ASC"),
                                            dir.file("Y.AVT")};
  writeFile(targets[0], "old");
  writeFile(targets[1], "old");
  HANDLE reader = holdLikeAReader(targets[1]);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE) << ::GetLastError();
  ReplaceTestClock clock;
  clock.atPause = [&](int pauses) {
    if (pauses == 3) ::CloseHandle(reader);
  };
  std::size_t which = 99;
  ReplaceWait wait;
  EXPECT_EQ(makeWindowsFileSystem(clock)->awaitReplaceable(targets, wait, &which), 0) << which;
  if (clock.pauses() < 3) ::CloseHandle(reader);
  EXPECT_EQ(clock.pauses(), 3) << "the wait ended while the .ASC was held open";
}

TEST(WindowsFileSystemTest, FailuresGiveTheWindowsCodeAndLeaveNothing) {
  ScopedTempDir dir;
  ASSERT_TRUE(std::filesystem::create_directory(dir.file("YESTERDY.AVT")));
  writeFile(dir.file("YESTERDY.AVT/inside"), "x");
  struct Row {
    const char* what;
    std::string target;
    BulletinFile::Step step;
    int error;
  };
  const Row rows[] = {
      {"folder missing", dir.file("nowhere/YESTERDY.AVT"), BulletinFile::Step::kCreate,
       ERROR_PATH_NOT_FOUND},
      {"target is a folder", dir.file("YESTERDY.AVT"), BulletinFile::Step::kRename,
       ERROR_ACCESS_DENIED},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto failure = writeBulletin(row.target, "text");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->step, row.step);
    EXPECT_EQ(failure->error, row.error);
    EXPECT_EQ(listDirectory(dir.path()), std::vector<std::string>{"YESTERDY.AVT"});
    EXPECT_EQ(readFile(dir.file("YESTERDY.AVT/inside")), "x");
  }
}

TEST(WindowsFileSystemTest, CallerLogThatCannotBeReadGivesTheWindowsCodeOrIsNoFile) {
  ScopedTempDir dir;
  ASSERT_TRUE(std::filesystem::create_directory(dir.file("FOLDER.BBS")));
  struct Row {
    const char* what;
    std::string path;
    IoError error;
  };
  const Row rows[] = {
      {"missing", dir.file("LASTCALL.BBS"), ERROR_FILE_NOT_FOUND},
      {"in a missing folder", dir.file("gone/LASTCALL.BBS"), ERROR_PATH_NOT_FOUND},
      {"a folder", dir.file("FOLDER.BBS"), ERROR_ACCESS_DENIED},
      // A device opens, but is no file on disk: refused before any read.
      {"the NUL device", "NUL", {0, IoFault::kNotRegularFile}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FileHandle file = kNoFile;
    EXPECT_EQ(platformFileSystem().openForReading(row.path, &file), row.error);
  }
}

TEST(WindowsFileSystemTest, BbsKeepsWritingRenamingAndRemovingItsLogWhileItIsRead) {
  ScopedTempDir dir;
  const std::string log = dir.file("LASTCALL.BBS");
  writeFile(log, std::string(118, 'a'));
  FileSystem& fs = platformFileSystem();
  FileHandle file = kNoFile;
  ASSERT_EQ(fs.openForReading(log, &file), 0);

  // The BBS logs a call: it opens its log for writing as it always does.
  HANDLE bbs = openAsOtherProgram(log, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(bbs, INVALID_HANDLE_VALUE) << "the BBS cannot write its log: " << ::GetLastError();
  ::SetFilePointer(bbs, 0, nullptr, FILE_END);
  DWORD written = 0;
  EXPECT_TRUE(::WriteFile(bbs, std::string(118, 'b').data(), 118, &written, nullptr));
  ::CloseHandle(bbs);
  std::uint64_t bytes = 0;
  EXPECT_EQ(fs.size(file, &bytes), 0);
  EXPECT_EQ(bytes, 236u);

  // Nightly maintenance moves the log aside and starts a new one.
  EXPECT_TRUE(::MoveFileExW(widePath(log).c_str(), widePath(dir.file("LASTCALL.OLD")).c_str(), 0))
      << ::GetLastError();
  EXPECT_TRUE(::DeleteFileW(widePath(dir.file("LASTCALL.OLD")).c_str())) << ::GetLastError();
  EXPECT_EQ(fs.close(file), 0);
}

TEST(WindowsFileSystemTest, PathsOutsideAsciiWork) {
  ScopedTempDir dir;
  // Folder and file names as UTF-8, the way the arguments reach the program.
  const std::string folder = dir.file("Bull\xC3\xA9tins \xE2\x98\xBA \xE6\x97\xA5\xE6\x9C\xAC");
  ASSERT_TRUE(::CreateDirectoryW(widePath(folder).c_str(), nullptr)) << ::GetLastError();
  const std::string target = folder + "\\Gest\xC3\xA9rn.ANS";
  writeBulletin(target, "new bulletin");
  EXPECT_EQ(readThroughFileSystem(target), "new bulletin");
  // Exactly that name, not its bytes read in another code page.
  std::vector<std::wstring> names;
  std::filesystem::path wideFolder(widePath(folder));
  for (const auto& entry : std::filesystem::directory_iterator(wideFolder))
    names.push_back(entry.path().filename().wstring());
  EXPECT_EQ(names, std::vector<std::wstring>{L"Gest\u00E9rn.ANS"});
}

TEST(WindowsFileSystemTest, ControlHandlerRemovesTheTemporaryWhileItIsStillOpen) {
  ScopedTempDir dir;
  FileSystem& fs = platformFileSystem();
  const std::string temporary = dir.file(".YESTERDY.ANS.\xC3\xA9t\xC3\xA9");
  FileHandle file = kNoFile;
  ASSERT_EQ(fs.createExclusive(temporary, &file), 0);
  std::size_t written = 0;
  ASSERT_EQ(fs.write(file, "half", 4, &written), 0);
  // What the console control handler does on Ctrl+C, from a thread of its
  // own, while the run still holds the temporary open; the file goes when
  // the process ends and its handle is closed.
  std::thread handler([&] { removeFileFromSignalHandler(temporary.c_str()); });
  handler.join();
  EXPECT_EQ(fs.close(file), 0);
  EXPECT_TRUE(listDirectory(dir.path()).empty());
}

// A base such as C:\YESTERDAY: the temporaries a killed run left are looked
// for in the drive's root, and in a drive's current folder for C:YESTERDAY.
TEST(WindowsFileSystemTest, LeftoversAreLookedForInTheRootAndTheDrivesCurrentFolder) {
  struct Row {
    const char* target;
    const char* listed;
  };
  const Row rows[] = {{"C:\\YESTERDY.ANS", "C:\\"}, {"C:YESTERDY.ANS", "C:"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target);
    FaultyFileSystem fs;
    // Nothing is written: the create fails once the search is done.
    fs.failCall(FsOp::kCreateExclusive, 1, ERROR_ACCESS_DENIED);
    BulletinFile out(fs, row.target);
    // Rules that say what a leftover begins with: without them nothing is
    // looked for.
    EXPECT_TRUE(out.create(LeftoverRules{"\x1B[?7h", {}, {}}).has_value())
        << "the create went through";
    std::vector<std::string> listed;
    for (const FsCall& call : fs.trace())
      if (call.op == FsOp::kVisitNames) listed.push_back(call.path);
    // Once, for temporaries and old bulletins kept aside together.
    EXPECT_EQ(listed, std::vector<std::string>{row.listed});
  }
  // The root is searched as it is named.
  const VisitedNames visited = visitedNames(platformFileSystem(), "C:\\", "windows");
  EXPECT_EQ(visited.error, 0);
  EXPECT_EQ(visited.names, std::vector<std::string>{"windows"});
}

TEST(WindowsFileSystemTest, ALeftoverInTheDrivesCurrentFolderIsRemoved) {
  ScopedTempDir dir;
  const std::string header = "\x1B[?7h";
  const std::string leftover = dir.file(".YESTERDY.ANS.quorl-new-abcdefghijkl");
  writeFile(leftover, header + "half a bulletin");
  wchar_t before[MAX_PATH];
  ASSERT_NE(::GetCurrentDirectoryW(MAX_PATH, before), 0u);
  ASSERT_TRUE(::SetCurrentDirectoryW(widePath(dir.path()).c_str())) << ::GetLastError();
  std::wstring here(before);
  // The drive of the scratch folder, with nothing after its colon.
  wchar_t drive[MAX_PATH];
  ASSERT_NE(::GetCurrentDirectoryW(MAX_PATH, drive), 0u);
  const std::string target = utf8Text(std::wstring(drive, 2).c_str()) + "YESTERDY.ANS";
  auto failure = writeBulletin(target, "new bulletin", LeftoverRules{header, {}, {}});
  ::SetCurrentDirectoryW(here.c_str());
  if (failure)
    ADD_FAILURE() << "step " << static_cast<int>(failure->step) << " error " << failure->error;
  EXPECT_EQ(listDirectory(dir.path()), std::vector<std::string>{"YESTERDY.ANS"});
  EXPECT_EQ(readFile(dir.file("YESTERDY.ANS")), "new bulletin");
}

TEST(WindowsFileSystemTest, BulletinsFarPastTheOldPathLimitAreWrittenAndReplaced) {
  ScopedTempDir dir;
  // Folders of 120 letters, three deep: over 360 characters in all, with
  // the forward slashes and ".." a sysop may type.
  std::string folder = dir.path();
  for (char letter : {'a', 'b', 'c'}) {
    folder += "\\" + std::string(120, letter);
    ASSERT_TRUE(::CreateDirectoryW(widePath(folder).c_str(), nullptr)) << ::GetLastError();
  }
  const std::string typed = folder + "/../" + std::string(120, 'c') + "/./YESTERDAY.ANS";
  ASSERT_GT(typed.size(), static_cast<std::size_t>(MAX_PATH));
  for (const char* text : {"old bulletin", "new bulletin"}) {
    if (auto failure = writeBulletin(typed, text))
      ADD_FAILURE() << "step " << static_cast<int>(failure->step) << " error " << failure->error;
  }
  const std::string target = folder + "\\YESTERDAY.ANS";
  FileSystem& fs = platformFileSystem();
  EXPECT_EQ(readThroughFileSystem(target), "new bulletin");
  const VisitedNames visited = visitedNames(fs, folder, "?????????.ANS");
  EXPECT_EQ(visited.error, 0);
  EXPECT_EQ(visited.names, std::vector<std::string>{"YESTERDAY.ANS"});
  // The scratch folder's own removal does not reach this deep.
  EXPECT_EQ(fs.remove(target), 0);
  for (int depth = 0; depth < 3; ++depth) {
    EXPECT_TRUE(::RemoveDirectoryW(widePath(folder).c_str())) << ::GetLastError();
    folder.resize(folder.size() - 121);
  }
}

// Which file a handle is: the same through two opens, another once a new
// file has taken the name (a rotated log).
TEST(WindowsFileSystemTest, IdentityTellsAFileFromAnotherOfTheSameName) {
  ScopedTempDir dir;
  FileSystem& fs = platformFileSystem();
  writeFile(dir.file("LOG"), "calls");
  FileHandle first = kNoFile;
  FileHandle again = kNoFile;
  ASSERT_EQ(fs.openForReading(dir.file("LOG"), &first), 0);
  ASSERT_EQ(fs.openForReading(dir.file("LOG"), &again), 0);
  FileIdentity a, b;
  ASSERT_EQ(fs.identity(first, &a), 0);
  ASSERT_EQ(fs.identity(again, &b), 0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(fs.close(again), 0);
  EXPECT_EQ(fs.close(first), 0);
  writeFile(dir.file("NEW"), "calls");
  ASSERT_TRUE(::MoveFileExW(widePath(dir.file("NEW")).c_str(), widePath(dir.file("LOG")).c_str(),
                            MOVEFILE_REPLACE_EXISTING));
  ASSERT_EQ(fs.openForReading(dir.file("LOG"), &again), 0);
  ASSERT_EQ(fs.identity(again, &b), 0);
  EXPECT_FALSE(a == b);
  EXPECT_EQ(fs.close(again), 0);
}

// The run lock: one holder at a time, and its file gone with its handle.
TEST(WindowsFileSystemTest, RunLockHasOneHolderAndLeavesNoFile) {
  ScopedTempDir dir;
  FileSystem& fs = platformFileSystem();
  const std::string path = dir.file(".OUT.quorl-lock");
  FileHandle lock = kNoFile;
  RunLockState state = RunLockState::kBusy;
  ASSERT_EQ(fs.lockRun(path, &lock, &state), 0);
  ASSERT_EQ(state, RunLockState::kTaken);
  FileHandle second = kNoFile;
  EXPECT_EQ(fs.lockRun(path, &second, &state), 0);
  EXPECT_EQ(state, RunLockState::kBusy);
  EXPECT_EQ(fs.unlockRun(path, lock), 0);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(path)));
  ASSERT_EQ(fs.lockRun(path, &second, &state), 0);
  EXPECT_EQ(state, RunLockState::kTaken);
  EXPECT_EQ(fs.unlockRun(path, second), 0);
}

// A folder at the lock's name is no lock: refused at once, not waited for.
TEST(WindowsFileSystemTest, AFolderAtTheRunLocksNameIsRefused) {
  ScopedTempDir dir;
  const std::string path = dir.file(".OUT.quorl-lock");
  ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::u8path(path)));
  FileHandle lock = kNoFile;
  RunLockState state = RunLockState::kTaken;
  EXPECT_EQ(platformFileSystem().lockRun(path, &lock, &state), 0);
  EXPECT_EQ(state, RunLockState::kFolder);
  EXPECT_EQ(lock, kNoFile);
}

// A file at the lock's name is a run's lock only as a run leaves it when
// the system goes down under it: empty, with no other name. A file with
// data, or another name of a file, is refused as it is found and left as
// it was; one another program holds open is busy, as a run's lock is.
TEST(WindowsFileSystemTest, OnlyALockAsARunLeavesItIsTakenOver) {
  enum class Plant { kEmpty, kData, kHardLink, kHeld };
  const struct {
    const char* what;
    Plant plant;
    RunLockState state;
  } rows[] = {
      {"an empty file, as a run left it", Plant::kEmpty, RunLockState::kTaken},
      {"a file with data", Plant::kData, RunLockState::kHoldsData},
      {"another name of a bulletin", Plant::kHardLink, RunLockState::kHardLink},
      {"a file another program holds open", Plant::kHeld, RunLockState::kBusy},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ScopedTempDir dir;
    const std::string path = dir.file(".OUT.quorl-lock");
    const std::string bytes = row.plant == Plant::kEmpty ? "" : "the sysop's notes";
    HANDLE held = INVALID_HANDLE_VALUE;
    if (row.plant == Plant::kHardLink) {
      writeFile(dir.file("OUT.ANS"), bytes);
      ASSERT_TRUE(::CreateHardLinkW(widePath(path).c_str(), widePath(dir.file("OUT.ANS")).c_str(),
                                    nullptr));
    } else {
      writeFile(path, bytes);
    }
    if (row.plant == Plant::kHeld) {
      held = ::CreateFileW(widePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }
    FileHandle lock = kNoFile;
    RunLockState state = RunLockState::kBusy;
    EXPECT_EQ(platformFileSystem().lockRun(path, &lock, &state), 0);
    EXPECT_EQ(state, row.state);
    EXPECT_EQ(lock != kNoFile, row.state == RunLockState::kTaken);
    if (lock != kNoFile) {
      EXPECT_EQ(platformFileSystem().unlockRun(path, lock), 0);
    }
    if (held != INVALID_HANDLE_VALUE) ::CloseHandle(held);
    EXPECT_EQ(readFile(path), bytes) << "the file at the lock's name was changed";
  }
}

// What MoveFileExW refuses at once is seen before anything is written.
TEST(WindowsFileSystemTest, AFolderOrAReadOnlyFileIsAnObstacleToReplacing) {
  ScopedTempDir dir;
  FileSystem& fs = platformFileSystem();
  writeFile(dir.file("plain.ASC"), "old");
  writeFile(dir.file("kept.ASC"), "old");
  ASSERT_TRUE(
      ::SetFileAttributesW(widePath(dir.file("kept.ASC")).c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::u8path(dir.file("folder.ASC"))));
  EXPECT_EQ(fs.obstacleToReplacing(dir.file("plain.ASC")), ReplaceObstacle::kNone);
  EXPECT_EQ(fs.obstacleToReplacing(dir.file("absent.ASC")), ReplaceObstacle::kNone);
  EXPECT_EQ(fs.obstacleToReplacing(dir.file("kept.ASC")), ReplaceObstacle::kReadOnly);
  EXPECT_EQ(fs.obstacleToReplacing(dir.file("folder.ASC")), ReplaceObstacle::kFolder);
  ASSERT_TRUE(::SetFileAttributesW(widePath(dir.file("kept.ASC")).c_str(), FILE_ATTRIBUTE_NORMAL));
}

// The sweep on Windows: the user's own leftover in the program's name
// form goes, a dated backup beside it stays.
TEST(WindowsFileSystemTest, OnlyTheProgramsOwnLeftoverIsRemoved) {
  ScopedTempDir dir;
  const std::string header = "\x1B[?7h";
  writeFile(dir.file(".OUT.ANS.quorl-new-abcdefghijkl"), header + "half");
  writeFile(dir.file(".OUT.ANS.20260101"), header + "backup");
  {
    BulletinFile out(platformFileSystem(), dir.file("OUT.ANS"));
    ASSERT_FALSE(out.create(LeftoverRules{header, {}, {}}));
    out.put("new");
    ASSERT_FALSE(out.commit());
  }
  EXPECT_FALSE(std::filesystem::exists(
      std::filesystem::u8path(dir.file(".OUT.ANS.quorl-new-abcdefghijkl"))));
  EXPECT_EQ(readFile(dir.file(".OUT.ANS.20260101")), header + "backup");
  EXPECT_EQ(readFile(dir.file("OUT.ANS")), "new");
}

}  // namespace
}  // namespace quorl::testing
