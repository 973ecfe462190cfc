/*
 * Checks a byte string of limited capacity, and the helpers that cut, pad and format into it,
 * against expected strings written by hand. One test computes its results while building a table,
 * then compares them in a loop; the other pushes values past 255 bytes by construction, append and
 * padding. Results are compared as std::string, so length and zero bytes count too.
 */
#include "fixtures/byte_text.h"
#include "fixtures/text_operations.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace quorl {
namespace {

using namespace testing;

std::string text(const ByteText& t) { return std::string(t.view()); }
ByteText bytes(const std::string& s) { return ByteText(s); }

TEST(ByteTextTest, TextOperations) {
  struct Row {
    const char* what;
    ByteText result;
    std::string expected;
  };
  // INT_MIN and LLONG_MIN have no positive counterpart in their type, so plain negation would
  // overflow there. The row with a zero byte passes explicit lengths, as a bare literal would end
  // at that byte.
  const Row rows[] = {
      {"Left cuts", Left(bytes("abcdef"), 3), "abc"},
      {"Left of a shorter text keeps it", Left(bytes("ab"), 5), "ab"},
      {"Left exact", Left(bytes("abc"), 3), "abc"},
      {"Left of empty", Left(bytes(""), 4), ""},
      {"Left 1", Left(bytes("xyz"), 1), "x"},
      {"Spaces 0", Spaces(0), ""},
      {"Spaces negative", Spaces(-3), ""},
      {"Spaces most negative", Spaces(INT_MIN), ""},
      {"Spaces 4", Spaces(4), "    "},
      {"Spaces to the limit", Spaces(255), std::string(255, ' ')},
      {"Spaces past the limit stop at it", Spaces(1000), std::string(255, ' ')},
      {"PadRight pads", PadRight(bytes("ab"), 5), "ab   "},
      {"PadRight exact", PadRight(bytes("abcde"), 5), "abcde"},
      {"PadRight never cuts", PadRight(bytes("12:34:5"), 5), "12:34:5"},
      {"PadRight negative width", PadRight(bytes("abc"), -2), "abc"},
      {"PadRight of empty", PadRight(bytes(""), 3), "   "},
      {"PadRight keeps bytes", PadRight(bytes(std::string("\0\xFF", 2)), 3),
       std::string("\0\xFF ", 3)},
      {"Decimal 0", Decimal(0), "0"},
      {"Decimal 7", Decimal(7), "7"},
      {"Decimal 1000", Decimal(1000), "1000"},
      {"Decimal -1", Decimal(-1), "-1"},
      {"Decimal -45", Decimal(-45), "-45"},
      {"Decimal 65535", Decimal(65535), "65535"},
      {"Decimal int32 min", Decimal(INT_MIN), "-2147483648"},
      {"Decimal long long min", Decimal(LLONG_MIN), "-9223372036854775808"},
      {"Decimal long long max", Decimal(LLONG_MAX), "9223372036854775807"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(text(row.result), row.expected);
  }
}

TEST(ByteTextTest, HoldsAtMost255BytesOfAnyValue) {
  std::string all;
  // Bytes 0 to 255, then 0 to 43: the 255 kept are 0 to 254, and the leading zero must not end the
  // text.
  for (int i = 0; i < 300; ++i) all.push_back(static_cast<char>(i % 256));
  ByteText t(all);
  EXPECT_EQ(t.size(), 255u);
  EXPECT_EQ(text(t), all.substr(0, 255));

  ByteText grown(std::string(250, 'a'));
  // Only 5 of these 7 bytes fit after 250, so the append is cut, not refused.
  grown.append("bcdefgh");
  EXPECT_EQ(text(grown), std::string(250, 'a') + "bcdef");
  grown.append(3, 'z');
  EXPECT_EQ(grown.size(), 255u);
  EXPECT_EQ(text(PadRight(grown, 300)), text(grown));
}

}  // namespace
}  // namespace quorl
