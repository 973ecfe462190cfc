// The name form of the program's temporary files, and the recogniser that
// the leftover sweep trusts: it takes exactly that form and nothing near it.
#include "io/temporary_name.h"

#include <cstdint>
#include <set>
#include <string>

#include "gtest/gtest.h"

namespace quorl {
namespace {

// Twelve lowercase letters and digits, the length and alphabet the recogniser insists on; the rows
// further down break one or the other.
const std::string kUnique = "k3j9x0a8b2c1";

TEST(TemporaryNameTest, TheFormIsHiddenAndMarkedAsTheProgramsOwn) {
  EXPECT_EQ(temporaryName("YESTERDAY.ANS", kUnique), ".YESTERDAY.ANS.quorl-new-k3j9x0a8b2c1");
  // The lock name carries no unique part, so two runs on one base name meet at the same file and
  // the second can find it busy.
  EXPECT_EQ(runLockName("YESTERDAY"), ".YESTERDAY.quorl-lock");
}

TEST(TemporaryNameTest, ALongTargetIsCutToFitANameOf255Bytes) {
  const std::string target(255, 't');
  const std::string name = temporaryName(target, kUnique);
  // The dots, the marker and the unique part add 24 bytes, so 255 would become 279 uncut.
  EXPECT_EQ(name.size(), 255u);
  // The recogniser is handed the uncut target and must allow for the same shortening, or leftovers
  // of long names would never be swept.
  EXPECT_TRUE(isTemporaryName(name, target));
  // The lock adds only 12 bytes, 267 uncut, so it needs its own cut.
  EXPECT_EQ(runLockName(target).size(), 255u);
}

TEST(TemporaryNameTest, OnlyTheExactFormIsRecognised) {
  struct Row {
    const char* what;
    std::string name;
    // A wrong true is the costly mistake, since the sweep could then remove somebody's backup.
    bool recognised;
  };
  // clang-format off
  const Row rows[] = {
      {"the form itself",            ".Y.ANS.quorl-new-k3j9x0a8b2c1",   true},
      {"all digits",                 ".Y.ANS.quorl-new-012345678901",   true},
      {"a dated backup",             ".Y.ANS.20260101",                 false},
      {"eight letters",              ".Y.ANS.todolist",                 false},
      {"the old form",               ".Y.ANS.abcdEFGH",                 false},
      {"one character short",        ".Y.ANS.quorl-new-k3j9x0a8b2c",    false},
      {"one character more",         ".Y.ANS.quorl-new-k3j9x0a8b2c1x",  false},
      {"a capital in the unique part", ".Y.ANS.quorl-new-K3j9x0a8b2c1", false},
      {"a dash in the unique part",  ".Y.ANS.quorl-new-k3j9x0a8b2-1",   false},
      {"not hidden",                 "Y.ANS.quorl-new-k3j9x0a8b2c1",    false},
      {"another bulletin's",         ".Y.ASC.quorl-new-k3j9x0a8b2c1",   false},
      {"another base name's",        ".YY.ANS.quorl-new-k3j9x0a8b2c1",  false},
      {"the run lock",               ".Y.quorl-lock",                   false},
      {"the bulletin itself",        "Y.ANS",                           false},
      {"empty",                      "",                                false},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // One target serves all rows, so .YY.ANS fails on its front although its ending is perfect.
    EXPECT_EQ(isTemporaryName(row.name, "Y.ANS"), row.recognised);
  }
}

// Seeds come from the system's random source, all 64 bits of each: a run
// cannot guess another's names, nor two of a run's share one. (Two equal
// halves among eight seeds by chance: one time in 2^224.)
TEST(TemporaryNameTest, EverySeedIsNewInBothItsHalves) {
  std::set<std::uint64_t> seeds, highs, lows;
  for (int i = 0; i < 8; ++i) {
    const std::uint64_t seed = temporarySeed();
    seeds.insert(seed);
    highs.insert(seed >> 32);
    lows.insert(seed & 0xFFFFFFFFu);
  }
  EXPECT_EQ(seeds.size(), 8u);
  EXPECT_EQ(highs.size(), 8u);
  EXPECT_EQ(lows.size(), 8u);
}

}  // namespace
}  // namespace quorl
