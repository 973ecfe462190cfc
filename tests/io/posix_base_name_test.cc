// POSIX names hold what Windows and DOS refuse, and the program makes the
// bulletins they name, as it always has.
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

}  // namespace
}  // namespace quorl::testing
