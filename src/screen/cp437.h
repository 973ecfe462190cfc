// What each CP437 byte looks like on a PC screen, as Unicode: the one
// table the console and the viewer draw with.
#pragma once

#include <string>

namespace quorl {

/// The Unicode code point of a CP437 byte's glyph; control bytes have
/// glyphs too (0x00 is a blank, so it is a space).
char16_t cp437CodePoint(unsigned char byte);
/// Appends the glyph of a CP437 byte as UTF-8.
void appendCp437Glyph(std::string& out, unsigned char byte);

}  // namespace quorl
