// The DOS build's own vsnprintf, built for the host.
#include "runtime/format.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

namespace quorl {
namespace {

struct Formatted {
  int length;
  std::string text;
};

Formatted format(std::size_t room, const char* pattern, ...) {
  std::string out(room + 8, '#');
  va_list arguments;
  va_start(arguments, pattern);
  const int length = formatText(out.data(), room, pattern, arguments);
  va_end(arguments);
  const std::size_t end = out.find('\0');
  return {length, end == std::string::npos ? "(no end) " + out : out.substr(0, end)};
}

TEST(FormatTextTest, TheRuntimeErrorLine) {
  const Formatted line = format(40, "Runtime error %03d at %04X:%04X.%s", 3, 0x1u, 0x201u, "\r\n");
  EXPECT_EQ(line.text, "Runtime error 003 at 0001:0201.\r\n");
  EXPECT_EQ(line.length, 33);
}

TEST(FormatTextTest, NumbersWithFillAndWidth) {
  EXPECT_EQ(format(32, "%d", 0).text, "0");
  EXPECT_EQ(format(32, "%d", -7).text, "-7");
  EXPECT_EQ(format(32, "%05d", -42).text, "-0042");
  EXPECT_EQ(format(32, "%5d", -42).text, "  -42");
  EXPECT_EQ(format(32, "%d", -2147483647 - 1).text, "-2147483648");
  EXPECT_EQ(format(32, "%u", 4294967295u).text, "4294967295");
  EXPECT_EQ(format(32, "%x/%X", 0xBEEFu, 0xBEEFu).text, "beef/BEEF");
  EXPECT_EQ(format(32, "%03d", 1234).text, "1234");
}

TEST(FormatTextTest, TextCharactersAndPercent) {
  EXPECT_EQ(format(32, "[%6s]", "ab").text, "[    ab]");
  EXPECT_EQ(format(32, "%s", "").text, "");
  EXPECT_EQ(format(32, "%c%c", 'Q', 'L').text, "QL");
  EXPECT_EQ(format(32, "100%%").text, "100%");
}

TEST(FormatTextTest, CutToTheRoomButCountsTheWhole) {
  const Formatted cut = format(5, "Runtime %d", 202);
  EXPECT_EQ(cut.text, "Runt");
  EXPECT_EQ(cut.length, 11);
  const Formatted none = format(1, "abc");
  EXPECT_EQ(none.text, "");
  EXPECT_EQ(none.length, 3);
}

TEST(FormatTextTest, AnUnknownConversionIsRefused) {
  const Formatted refused = format(32, "%f", 1.5);
  EXPECT_EQ(refused.length, -1);
  EXPECT_EQ(refused.text, "");
}

}  // namespace
}  // namespace quorl
