// POSIX names hold what Windows and DOS refuse, and the program makes the
// bulletins they name, as it always has; only "." and ".." are folders.
#include <gtest/gtest.h>

#include <string>

#include "io/base_name.h"

namespace quorl::testing {
namespace {

TEST(PosixBaseNameTest, EveryNameWithAFileNameIsKept) {
  for (const char* base : {"YESTERDY", "/srv/bbs/YESTERDY", "YESTERDY.", "YESTERDY ", "YEST*",
                           "YEST?RDY", "A+B", "YESTERDY.X", "TEXT\\.", "C:..", "a\\b"})
    EXPECT_EQ(baseNameFault(base), nullptr) << base;
}

TEST(PosixBaseNameTest, ALastPartThatIsAFolderIsRefused) {
  const struct {
    const char* base;
    const char* fault;
  } rows[] = {
      {"text/.", "ends in '.', a folder, not a file name"},
      {"/srv/bbs/text/..", "ends in '..', a folder, not a file name"},
      {".", "ends in '.', a folder, not a file name"},
      {"..", "ends in '..', a folder, not a file name"},
  };
  for (const auto& row : rows) {
    ASSERT_NE(baseNameFault(row.base), nullptr) << row.base;
    EXPECT_STREQ(baseNameFault(row.base), row.fault) << row.base;
  }
  // Names that only start or end with dots are files.
  for (const char* base : {"text/...", "text/.hidden", "text/..x", "x.."})
    EXPECT_EQ(baseNameFault(base), nullptr) << base;
}

}  // namespace
}  // namespace quorl::testing
