// The base names Windows would cut or take for a folder, and those it keeps
// as they are. Pure: built on the host too (tests/sources.cmake).
#include <gtest/gtest.h>

#include <string>

#include "io/base_name.h"

namespace quorl::testing {
namespace {

struct Row {
  const char* base;
  const char* fault;  // empty: the name is kept
};

TEST(WindowsBaseNameTest, NamesWindowsWouldCutOrTakeForAFolder) {
  const std::string dot = "ends in a dot, which Windows cuts from a file name";
  const std::string space = "ends in a space, which Windows cuts from a file name";
  const Row rows[] = {
      {"YESTERDY", ""},
      {"C:\\RA\\TXTFILES\\YESTERDY", ""},
      {"C:YESTERDY", ""},
      {"..\\OUT", ""},
      {"TEXT.DIR\\OUT", ""},
      {"TEXT\\.hidden", ""},
      {"YEST.ERDY", ""},
      {"my bulletin", ""},
      {"YESTERDY.", dot.c_str()},
      {"YESTERDY...", dot.c_str()},
      {"C:\\RA\\YESTERDY.", dot.c_str()},
      {"YESTERDY ", space.c_str()},
      {"YESTERDY. ", space.c_str()},
      {"TEXT\\.", "ends in '.', a folder, not a file name"},
      {"TEXT/.", "ends in '.', a folder, not a file name"},
      {"TEXT\\..", "ends in '..', a folder, not a file name"},
      {".", "ends in '.', a folder, not a file name"},
      {"..", "ends in '..', a folder, not a file name"},
      {"C:..", "ends in '..', a folder, not a file name"},
  };
  for (const Row& row : rows) {
    const char* fault = baseNameFault(row.base);
    EXPECT_EQ(std::string(fault == nullptr ? "" : fault), row.fault) << row.base;
  }
}

}  // namespace
}  // namespace quorl::testing
