// What a file name looks like on standard error: text as it is, every
// control and every byte that is not text as a visible escape.
#include "driver/visible_text.h"

#include <string>

#include "gtest/gtest.h"

namespace quorl {
namespace {

struct Row {
  const char* what;
  std::string bytes;
  std::string shown;
};

// clang-format off
const Row kRows[] = {
    {"plain ASCII",                      "/bbs/LASTCALL.BBS",    "/bbs/LASTCALL.BBS"},
    {"spaces and punctuation",           "a b~c!",               "a b~c!"},
    {"a line end",                       "a\nb",                 "a\\x0Ab"},
    {"ESC of a 7-bit CSI",               "\x1B[2J",              "\\x1B[2J"},
    {"NUL and the last C0",              std::string("\0\x1F", 2), "\\x00\\x1F"},
    {"DEL",                              "\x7F",                 "\\x7F"},
    {"raw 8-bit CSI",                    "\x9B" "2J",            "\\x9B2J"},
    {"raw C1 NEL",                       "\x85",                 "\\x85"},
    {"CSI written in UTF-8",             "\xC2\x9B" "2J",        "\\u009B2J"},
    {"first and last C1 in UTF-8",       "\xC2\x80\xC2\x9F",     "\\u0080\\u009F"},
    {"no-break space after C1 is text",  "\xC2\xA0",             "\xC2\xA0"},
    {"accented letters",                 "Qu\xC3\xA9" "bec",     "Qu\xC3\xA9" "bec"},
    {"a CJK letter",                     "\xE5\x90\x8D",         "\xE5\x90\x8D"},
    {"an emoji (four bytes)",            "\xF0\x9F\x93\x9E",     "\xF0\x9F\x93\x9E"},
    {"right-to-left override",           "a\xE2\x80\xAE" "b",    "a\\u202Eb"},
    {"left-to-right mark",               "\xE2\x80\x8E",         "\\u200E"},
    {"right-to-left isolate",            "\xE2\x81\xA7",         "\\u2067"},
    {"Arabic letter mark",               "\xD8\x9C",             "\\u061C"},
    {"line separator",                   "\xE2\x80\xA8",         "\\u2028"},
    {"byte-order mark",                  "\xEF\xBB\xBF",         "\\uFEFF"},
    {"a lone continuation byte",         "\x80",                 "\\x80"},
    {"a lead byte cut short",            "\xE2\x80",             "\\xE2\\x80"},
    {"a lead byte before ASCII",         "\xC3" "A",             "\\xC3A"},
    {"an overlong slash",                "\xC0\xAF",             "\\xC0\\xAF"},
    {"an overlong three-byte form",      "\xE0\x80\xAF",         "\\xE0\\x80\\xAF"},
    {"a surrogate",                      "\xED\xA0\x80",         "\\xED\\xA0\\x80"},
    {"past U+10FFFF",                    "\xF4\x90\x80\x80",     "\\xF4\\x90\\x80\\x80"},
    {"0xFF",                             "\xFF",                 "\\xFF"},
};
// clang-format on

TEST(VisibleTextTest, EveryByteThatIsNotTextIsShownAsAnEscape) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(visibleText(row.bytes), row.shown);
  }
}

// Whatever comes in, what goes out is printable ASCII or valid UTF-8 text
// with no control in it: each single byte, and each two-byte sequence.
TEST(VisibleTextTest, NoByteValueComesOutRaw) {
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      const std::string in{static_cast<char>(first), static_cast<char>(second)};
      const std::string out = visibleText(in);
      for (std::size_t i = 0; i < out.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        ASSERT_FALSE(c < 0x20 || c == 0x7F) << first << " " << second;
        // A C1 control in UTF-8 (C2 80 to C2 9F) never comes out.
        if (c == 0xC2 && i + 1 < out.size()) {
          ASSERT_GE(static_cast<unsigned char>(out[i + 1]), 0xA0u) << first << " " << second;
        }
      }
    }
  }
}

}  // namespace
}  // namespace quorl
