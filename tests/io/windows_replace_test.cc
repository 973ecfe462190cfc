// Putting a bulletin in place on Windows, with the system's answers made
// up: the ones Wine never gives (a real permission denial, no POSIX rename)
// as a real Windows gives them.
#include "io/windows_replace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace quorl::testing {
namespace {

// Answers each call from a script; its clock moves only when it sleeps.
class ScriptedCalls final : public ReplaceCalls {
 public:
  DWORD posixRename = ERROR_INVALID_PARAMETER;  // what the rename gives
  std::vector<DWORD> moves;                     // each move's answer; the last repeats
  DWORD targetAttributes = FILE_ATTRIBUTE_NORMAL;
  DWORD deleteProbe = ERROR_SHARING_VIOLATION;
  // Per path, each probe's answer; the last repeats. Others: deleteProbe.
  std::map<std::wstring, std::vector<DWORD>> deleteProbes;
  std::map<std::wstring, std::size_t> probeCalls;
  int moveCalls = 0;
  int posixRenameCalls = 0;
  ULONGLONG slept = 0;

  DWORD renamePosix(const std::wstring&, const std::wstring&) override {
    ++posixRenameCalls;
    return posixRename;
  }
  DWORD move(const std::wstring&, const std::wstring&) override {
    std::size_t at = static_cast<std::size_t>(moveCalls++);
    return moves.empty() ? 0 : moves[at < moves.size() ? at : moves.size() - 1];
  }
  DWORD attributes(const std::wstring&) override { return targetAttributes; }
  DWORD openForDelete(const std::wstring& path) override {
    auto script = deleteProbes.find(path);
    if (script == deleteProbes.end()) return deleteProbe;
    std::size_t at = probeCalls[path]++;
    return script->second[std::min(at, script->second.size() - 1)];
  }
  ULONGLONG milliseconds() override { return 1000000 + slept; }
  void sleep(DWORD milliseconds) override { slept += milliseconds; }
};

IoError replace(ScriptedCalls& calls) {
  return replaceFile(L"C:\\.Y.ANS.abcdefgh", L"C:\\Y.ANS", calls);
}

TEST(WindowsReplaceTest, PosixRenameWhereTheSystemHasItAndTheMoveWhereNot) {
  ScriptedCalls posix;
  posix.posixRename = 0;
  EXPECT_EQ(replace(posix), 0);
  EXPECT_EQ(posix.moveCalls, 0);

  // Older Windows, FAT or a share: the move, as before.
  for (DWORD error : {ERROR_INVALID_PARAMETER, ERROR_NOT_SUPPORTED, ERROR_INVALID_FUNCTION}) {
    ScriptedCalls old;
    old.posixRename = error;
    old.moves = {0};
    EXPECT_EQ(replace(old), 0) << error;
    EXPECT_EQ(old.moveCalls, 1) << error;
  }
}

// A rename the system or volume lacks is not asked again for the set's
// other bulletins in that folder; one refused for one file, or another
// folder, is asked again.
TEST(WindowsReplaceTest, APosixRenameTheFolderLacksIsNotAskedAgainThere) {
  struct Row {
    DWORD error;
    bool lacking;
  };
  const Row rows[] = {
      {ERROR_INVALID_PARAMETER, true},  {ERROR_NOT_SUPPORTED, true},
      {ERROR_INVALID_FUNCTION, true},   {ERROR_ACCESS_DENIED, false},
      {ERROR_SHARING_VIOLATION, false}, {ERROR_FILE_NOT_FOUND, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.error);
    ScriptedCalls calls;
    calls.posixRename = row.error;
    PosixRenameSupport support;
    for (const wchar_t* to : {L"C:\\BBS\\Y.ANS", L"C:\\BBS\\Y.ASC", L"C:\\BBS\\Y.AVT"})
      EXPECT_EQ(replaceFile(L"C:\\BBS\\.Y.new", to, calls, &support), 0);
    EXPECT_EQ(calls.posixRenameCalls, row.lacking ? 1 : 3);
    EXPECT_EQ(calls.moveCalls, 3);
    // Another folder may be on another volume: asked there once.
    EXPECT_EQ(replaceFile(L"D:\\Y.new", L"D:\\Y.ANS", calls, &support), 0);
    EXPECT_EQ(calls.posixRenameCalls, row.lacking ? 2 : 4);
  }
  // Where it works, it is used for every one.
  ScriptedCalls posix;
  posix.posixRename = 0;
  PosixRenameSupport support;
  for (const wchar_t* to : {L"C:\\Y.ANS", L"C:\\Y.ASC"})
    EXPECT_EQ(replaceFile(L"C:\\.Y.new", to, posix, &support), 0);
  EXPECT_EQ(posix.posixRenameCalls, 2);
  EXPECT_EQ(posix.moveCalls, 0);
}

// A move never waits: a reader's hold is said to be one, so that the run
// waits for it with its set whole, and anything else is the move's code.
TEST(WindowsReplaceTest, AMoveFailsAtOnceSayingWhetherAReaderHoldsTheFile) {
  struct Row {
    const char* what;
    DWORD move;
    DWORD attributes;
    DWORD deleteProbe;
    bool held;
  };
  const Row rows[] = {
      {"sharing violation", ERROR_SHARING_VIOLATION, FILE_ATTRIBUTE_NORMAL, 0, true},
      {"lock violation", ERROR_LOCK_VIOLATION, FILE_ATTRIBUTE_NORMAL, 0, true},
      {"access denied, held open without delete sharing", ERROR_ACCESS_DENIED,
       FILE_ATTRIBUTE_NORMAL, ERROR_SHARING_VIOLATION, true},
      // Wine's move over a reader that shares delete: the delete opens.
      {"access denied, held open sharing delete", ERROR_ACCESS_DENIED, FILE_ATTRIBUTE_NORMAL, 0,
       true},
      // The folder's or the file's permissions refuse it: no reader to wait for.
      {"access denied, a real denial", ERROR_ACCESS_DENIED, FILE_ATTRIBUTE_NORMAL,
       ERROR_ACCESS_DENIED, false},
      {"access denied, read-only", ERROR_ACCESS_DENIED, FILE_ATTRIBUTE_READONLY, 0, false},
      {"access denied, a folder", ERROR_ACCESS_DENIED, FILE_ATTRIBUTE_DIRECTORY, 0, false},
      {"path not found", ERROR_PATH_NOT_FOUND, INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND,
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScriptedCalls calls;
    calls.moves = {row.move, 0};
    calls.targetAttributes = row.attributes;
    calls.deleteProbe = row.deleteProbe;
    EXPECT_EQ(replace(calls),
              IoError(static_cast<int>(row.move), row.held ? IoFault::kHeldOpen : IoFault::kNone));
    EXPECT_EQ(calls.slept, 0u);
    EXPECT_EQ(calls.moveCalls, 1);
  }
}

// The pause between two tries of a set spends the same wait that the
// wait before the first try began: 6 s there leave 4 s of pauses.
TEST(WindowsReplaceTest, PausesBetweenTriesSpendTheWaitTheFirstOneBegan) {
  const std::vector<std::wstring> targets = {L"C:\\Y.ANS", L"C:\\Y.ASC", L"C:\\Y.AVT"};
  ScriptedCalls calls;
  std::vector<DWORD> heldFor6s(6000 / kReplaceRetryPause + 1, ERROR_SHARING_VIOLATION);
  heldFor6s.back() = 0;
  calls.deleteProbes[targets[0]] = heldFor6s;
  calls.deleteProbes[targets[1]] = {0};
  calls.deleteProbes[targets[2]] = {0};
  ReplaceWait wait;
  std::size_t which = 99;
  ASSERT_EQ(awaitReplaceable(targets, wait, &which, calls), 0);
  ASSERT_EQ(calls.slept, 6000u);
  int pauses = 0;
  while (pauseForHeld(wait, calls)) {
    ASSERT_EQ(calls.slept, 6000u + ++pauses * kReplaceRetryPause);
    ASSERT_LT(pauses, 1000) << "the pauses never end";
  }
  EXPECT_EQ(pauses, 4000 / static_cast<int>(kReplaceRetryPause));
  // Spent: the next wait gives up at once on a file still held.
  calls.deleteProbes[targets[2]] = {ERROR_SHARING_VIOLATION};
  const ULONGLONG before = calls.slept;
  EXPECT_EQ(awaitReplaceable(targets, wait, &which, calls),
            IoError(ERROR_ACCESS_DENIED, IoFault::kHeldOpen));
  EXPECT_EQ(which, 2u);
  EXPECT_EQ(calls.slept, before);
}

// The three bulletins' names, before the first is replaced: each that
// exists must be free of other programs, all within one wait.
TEST(WindowsReplaceTest, AllTargetsAreWaitedForWithinOneWait) {
  const std::vector<std::wstring> targets = {L"C:\\Y.ANS", L"C:\\Y.ASC", L"C:\\Y.AVT"};
  constexpr DWORD kHeld = ERROR_SHARING_VIOLATION;
  constexpr ULONGLONG kWait = kReplaceWaitMilliseconds;
  // Said as a replacement of it would say it, and held.
  const IoError kHeldOut(ERROR_ACCESS_DENIED, IoFault::kHeldOpen);
  struct Row {
    const char* what;
    std::vector<std::vector<DWORD>> probes;  // per target
    IoError result;
    std::size_t which;  // when it fails
    ULONGLONG sleptAtLeast, sleptAtMost;
  };
  const std::vector<DWORD> held(1, kHeld);
  // Held for 6 s, then let go.
  std::vector<DWORD> heldFor6s(6000 / kReplaceRetryPause + 1, kHeld);
  heldFor6s.back() = 0;
  const Row rows[] = {
      {"all free", {{0}, {0}, {0}}, 0, 0, 0, 0},
      {"one not there yet", {{0}, {ERROR_FILE_NOT_FOUND}, {0}}, 0, 0, 0, 0},
      {"the .ASC let go after three tries",
       {{0}, {kHeld, kHeld, kHeld, 0}, {0}},
       0,
       0,
       3 * kReplaceRetryPause,
       3 * kReplaceRetryPause},
      {"the .AVT held throughout",
       {{0}, {0}, held},
       kHeldOut,
       2,
       kWait,
       kWait + kReplaceRetryPause},
      {"lock violation on the .ANS throughout",
       {{ERROR_LOCK_VIOLATION}, {0}, {0}},
       kHeldOut,
       0,
       kWait,
       kWait + kReplaceRetryPause},
      // The wait is one for all: 6 s on the .ANS leave 4 s for the .AVT.
      {"the .ANS held 6 s, the .AVT throughout",
       {heldFor6s, {0}, held},
       kHeldOut,
       2,
       kWait,
       kWait + kReplaceRetryPause},
      {"the .ANS held 6 s, the .ASC 3 tries",
       {heldFor6s, {kHeld, kHeld, kHeld, 0}, {0}},
       0,
       0,
       6000,
       6000 + 3 * kReplaceRetryPause},
      // Not another program: waiting mends nothing.
      {"the .ASC a folder or denied",
       {{0}, {ERROR_ACCESS_DENIED}, held},
       ERROR_ACCESS_DENIED,
       1,
       0,
       0},
      {"the .ANS's folder gone", {{ERROR_PATH_NOT_FOUND}, {0}, {0}}, ERROR_PATH_NOT_FOUND, 0, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScriptedCalls calls;
    for (std::size_t t = 0; t < targets.size(); ++t) calls.deleteProbes[targets[t]] = row.probes[t];
    std::size_t which = 99;
    ReplaceWait wait;
    EXPECT_EQ(awaitReplaceable(targets, wait, &which, calls), row.result);
    if (row.result) {
      EXPECT_EQ(which, row.which);
    }
    EXPECT_GE(calls.slept, row.sleptAtLeast);
    EXPECT_LE(calls.slept, row.sleptAtMost);
    EXPECT_EQ(calls.moveCalls, 0);
  }
}

}  // namespace
}  // namespace quorl::testing
