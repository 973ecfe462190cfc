// Putting a bulletin in place on Windows, with the system's answers made
// up: the ones Wine never gives (a real permission denial, no POSIX rename)
// as a real Windows gives them.
#include "io/windows_replace.h"

#include <gtest/gtest.h>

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
  int moveCalls = 0;
  ULONGLONG slept = 0;

  DWORD renamePosix(const std::wstring&, const std::wstring&) override { return posixRename; }
  DWORD move(const std::wstring&, const std::wstring&) override {
    std::size_t at = static_cast<std::size_t>(moveCalls++);
    return moves.empty() ? 0 : moves[at < moves.size() ? at : moves.size() - 1];
  }
  DWORD attributes(const std::wstring&) override { return targetAttributes; }
  DWORD openForDelete(const std::wstring&) override { return deleteProbe; }
  ULONGLONG milliseconds() override { return 1000000 + slept; }
  void sleep(DWORD milliseconds) override { slept += milliseconds; }
};

int replace(ScriptedCalls& calls) {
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

TEST(WindowsReplaceTest, OnlyAReadersHoldIsWaitedFor) {
  struct Row {
    const char* what;
    DWORD move;
    DWORD attributes;
    DWORD deleteProbe;
    bool waited;
  };
  const Row rows[] = {
      {"sharing violation", ERROR_SHARING_VIOLATION, FILE_ATTRIBUTE_NORMAL, 0, true},
      {"lock violation", ERROR_LOCK_VIOLATION, FILE_ATTRIBUTE_NORMAL, 0, true},
      {"access denied, held open without delete sharing", ERROR_ACCESS_DENIED,
       FILE_ATTRIBUTE_NORMAL, ERROR_SHARING_VIOLATION, true},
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
    calls.moves = {row.move};
    calls.targetAttributes = row.attributes;
    calls.deleteProbe = row.deleteProbe;
    EXPECT_EQ(replace(calls), static_cast<int>(row.move));
    if (row.waited) {
      EXPECT_GE(calls.slept, kReplaceWaitMilliseconds);
      EXPECT_GT(calls.moveCalls, 100);
    } else {
      EXPECT_EQ(calls.slept, 0u);
      EXPECT_EQ(calls.moveCalls, 1);
    }
  }
}

TEST(WindowsReplaceTest, TheMoveGoesThroughOnceTheReaderHasLeft) {
  ScriptedCalls calls;
  calls.moves = {ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, 0};
  EXPECT_EQ(replace(calls), 0);
  EXPECT_EQ(calls.moveCalls, 4);
  EXPECT_EQ(calls.slept, 3u * kReplaceRetryPause);
}

}  // namespace
}  // namespace quorl::testing
