#include "driver/runtime_error.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <utility>

#include "io/windows_replace.h"

namespace quorl {
namespace {

TEST(WindowsRuntimeErrorTest, TheWindowsCodeIsTheNumberExceptWhereDosHadItsOwn) {
  struct Row {
    Operation operation;
    int error;
    int number;
  };
  const Row rows[] = {
      // The DOS numbers a sysop knows, as Windows gives them.
      {Operation::kBulletinCreate, ERROR_FILE_NOT_FOUND, 2},
      {Operation::kBulletinCreate, ERROR_PATH_NOT_FOUND, 3},
      {Operation::kBulletinCreate, ERROR_TOO_MANY_OPEN_FILES, 4},
      {Operation::kBulletinCreate, ERROR_ACCESS_DENIED, 5},
      {Operation::kBulletinRename, ERROR_SHARING_VIOLATION, 32},
      {Operation::kLogClose, ERROR_INVALID_HANDLE, 6},
      {Operation::kConsoleWrite, ERROR_NO_DATA, 232},
      // A full disk and a short write are the disk write error, as on Linux.
      {Operation::kBulletinWrite, ERROR_DISK_FULL, 101},
      {Operation::kBulletinWrite, ERROR_HANDLE_DISK_FULL, 101},
      {Operation::kBulletinSync, ERROR_DISK_FULL, 101},
      {Operation::kBulletinWrite, 0, 101},
      // Failing to tell the end of the log is a read error whatever the cause.
      {Operation::kLogEndTest, ERROR_INVALID_HANDLE, 100},
      {Operation::kLogEndTest, ERROR_ACCESS_DENIED, 100},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("operation " + std::to_string(static_cast<int>(row.operation)) + ", error " +
                 std::to_string(row.error));
    EXPECT_EQ(runtimeErrorNumber(RuntimeError{Subject::kPass1, row.operation, row.error}),
              row.number);
  }
  // Held by another program for the whole wait: what the move said.
  for (const auto& [code, number] :
       {std::pair{ERROR_ACCESS_DENIED, 5}, std::pair{ERROR_SHARING_VIOLATION, 32}}) {
    RuntimeError held{Subject::kPass2, Operation::kBulletinRename, static_cast<int>(code)};
    held.fault = IoFault::kHeldOpen;
    EXPECT_EQ(runtimeErrorNumber(held), number);
  }
}

TEST(WindowsRuntimeErrorTest, ReasonIsWindowsOwnMessageAsOneLine) {
  // The message Windows has for the code (its words differ between Windows
  // and Wine), without its full stop and line end, for the diagnostic on
  // standard error.
  for (int error : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
                    ERROR_SHARING_VIOLATION, ERROR_DISK_FULL}) {
    SCOPED_TRACE("error " + std::to_string(error));
    std::string reason = systemReason(error);
    EXPECT_NE(reason, "Windows error " + std::to_string(error)) << "no message found";
    EXPECT_EQ(reason.find_first_of("\r\n"), std::string::npos) << reason;
    ASSERT_FALSE(reason.empty());
    EXPECT_NE(reason.back(), '.') << reason;
    EXPECT_NE(reason.back(), ' ') << reason;
  }
  EXPECT_NE(systemReason(ERROR_PATH_NOT_FOUND), systemReason(ERROR_ACCESS_DENIED));
  // Held past the wait: who holds it and how long the run waited, not
  // access denied.
  EXPECT_EQ(heldOpenReason(), "it is in use by another program, still after a wait of 10 seconds");
  // A code Windows has no message for still says which it was.
  EXPECT_EQ(systemReason(0x2FFFFFFF), "Windows error 805306367");
}

}  // namespace
}  // namespace quorl
