// The base names DOS cannot give the bulletins, and those it can. Pure:
// built on the host (tests/sources.cmake); the DOSBox cases run them on
// the program itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/base_name.h"

namespace quorl::testing {
namespace {

struct Row {
  std::string base;
  std::string fault;  // empty: the name is kept
};

TEST(DosBaseNameTest, NamesDosCannotGiveTheBulletins) {
  const std::string folder = "ends in '.' or '..', a folder, not a file name";
  const std::string wildcard = "holds a wildcard ('*' or '?')";
  const std::string character =
      "holds a character DOS file names cannot hold (, ; = + [ ] < > | \")";
  const std::string extension =
      "has an extension or ends in a dot: a DOS name has room for one only, the .ANS, .ASC or "
      ".AVT added to it";
  std::vector<Row> rows = {
      {"YESTERDY", ""},
      {"C:\\RA\\TXTFILES\\YESTERDY", ""},
      {"C:YESTERDY", ""},
      {"..\\OUT", ""},
      {"TEXT.DIR\\OUT", ""},
      {"A-B_C!", ""},
      {"YEST*", wildcard},
      {"YEST?RDY", wildcard},
      {"C:\\TEXT\\*.*", wildcard},
      {"YESTERDY.X", extension},
      {"C:\\RA\\YESTERDY.BBS", extension},
      {"YESTERDY.", extension},
      {"C:\\TEXT\\.", folder},
      {"..", folder},
      {"C:..", folder},
  };
  for (char c : std::string(",;=+[]<>|\"")) rows.push_back({std::string("A") + c + "B", character});
  for (const Row& row : rows) {
    const char* fault = baseNameFault(row.base);
    EXPECT_EQ(std::string(fault == nullptr ? "" : fault), row.fault) << row.base;
  }
}

}  // namespace
}  // namespace quorl::testing
