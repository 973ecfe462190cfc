// The DOS console's pause in BIOS ticks (18.2065 a second), rounded up.
#include "console/dos_pause.h"

#include <gtest/gtest.h>

namespace quorl {
namespace {

TEST(DosPauseTest, MillisecondsToTicks) {
  struct Case {
    int milliseconds;
    std::uint32_t ticks;
  };
  for (const Case c : {Case{3000, 55}, Case{0, 0}, Case{1, 1}, Case{54, 1}, Case{55, 2},
                       Case{1000, 19}, Case{60000, 1093}, Case{3600000, 65544}})
    EXPECT_EQ(pauseTicks(c.milliseconds), c.ticks) << c.milliseconds << " ms";
}

}  // namespace
}  // namespace quorl
