/*
 * Checks how a failure becomes a runtime error number, with one table of operation, errno and
 * expected number. In its rows the errno decides for creating and renaming a bulletin, while
 * writes, syncs, closes and the log's end test give one number whatever the cause.
 */
#include "driver/runtime_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace quorl {
namespace {

TEST(RuntimeErrorNumberTest, MapsTheFailureToTheNumberTheSysopKnows) {
  struct Row {
    Operation operation;
    // 0 means that there is no errno to report, as after a short write.
    int error;
    int number;
  };
  // EIO gives 101 from a bulletin write but 100 from the log's end test, and ENOENT gives 3 from a
  // create but 100 there, so the errno alone cannot settle the number.
  const Row rows[] = {
      // A path that leads nowhere.
      {Operation::kBulletinCreate, ENOENT, 3},
      {Operation::kBulletinCreate, ENOTDIR, 3},
      {Operation::kBulletinCreate, ENAMETOOLONG, 3},
      {Operation::kBulletinCreate, ELOOP, 3},
      // Not allowed.
      {Operation::kBulletinCreate, EACCES, 5},
      {Operation::kBulletinCreate, EPERM, 5},
      {Operation::kBulletinCreate, EROFS, 5},
      {Operation::kBulletinRename, EISDIR, 5},
      {Operation::kBulletinRename, ETXTBSY, 5},
      {Operation::kBulletinCreate, EEXIST, 5},
      // Out of descriptors.
      {Operation::kBulletinCreate, EMFILE, 4},
      {Operation::kBulletinCreate, ENFILE, 4},
      // A short write and a full or failing disk.
      {Operation::kBulletinWrite, 0, 101},
      {Operation::kBulletinWrite, ENOSPC, 101},
      {Operation::kBulletinWrite, EDQUOT, 101},
      {Operation::kBulletinWrite, EFBIG, 101},
      {Operation::kBulletinWrite, EIO, 101},
      {Operation::kBulletinSync, EIO, 101},
      {Operation::kBulletinSync, ENOSPC, 101},
      {Operation::kBulletinClose, EIO, 101},
      {Operation::kDirectorySync, EIO, 101},
      {Operation::kConsoleWrite, EPIPE, 101},
      // The caller log's side reads.
      {Operation::kLogEndTest, EIO, 100},
      {Operation::kLogEndTest, ENOENT, 100},  // whatever the cause
      {Operation::kLogEndTest, 0, 100},
      {Operation::kLogClose, EIO, 100},
      {Operation::kLogClose, EBADF, 100},
  };
  for (const Row& row : rows) {
    // Names the row when a check fails; 0 gets its own label because strerror(0) describes no
    // error.
    SCOPED_TRACE("operation " + std::to_string(static_cast<int>(row.operation)) + ", " +
                 (row.error == 0 ? "short write" : std::strerror(row.error)));
    EXPECT_EQ(runtimeErrorNumber({Subject::kPass1, row.operation, row.error}), row.number);
    // The pass plays no part in the number.
    EXPECT_EQ(runtimeErrorNumber({Subject::kConsole, row.operation, row.error}), row.number);
  }
}

}  // namespace
}  // namespace quorl
