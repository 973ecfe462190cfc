#include "driver/runtime_error.h"

#include <windows.h>

#include <gtest/gtest.h>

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
    EXPECT_EQ(runtimeErrorNumber(IoFailure{Subject::kPass1, row.operation, row.error}), row.number);
  }
}

}  // namespace
}  // namespace quorl
