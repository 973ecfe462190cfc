// What each CP437 byte looks like on a PC screen, as UTF-8, written out
// here for the tests on their own (not taken from the program).
#pragma once

#include <string>
#include <string_view>

namespace quorl::testing {

/// The glyph of one byte; 0x00 is a blank.
std::string cp437Glyph(unsigned char byte);
/// The glyphs of a byte string, in order.
std::string cp437ToUtf8(std::string_view bytes);
/// A console transcript as the plain console writes it: the texts as
/// glyphs, the CR LF line ends kept as they are.
std::string plainTextOf(std::string_view transcript);

}  // namespace quorl::testing
