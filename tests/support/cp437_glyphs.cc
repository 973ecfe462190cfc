/*
 * Converts CP437 bytes to UTF-8 by table lookup, so that screen contents can be read as text. The
 * glyph rows are split once, on the first lookup, into one string per byte value, and the string
 * conversions look up each byte there.
 */
#include "support/cp437_glyphs.h"

#include <array>
#include <stdexcept>

namespace quorl::testing {
namespace {

// Sixteen glyphs a row, bytes 0x00-0xFF; the last one (0xFF) is a no-break
// space, the first (0x00) a plain space.
constexpr std::string_view kRows[16] = {
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼", "►◄↕‼¶§▬↨↑↓→←∟↔▲▼",  " !\"#$%&'()*+,-./", "0123456789:;<=>?",
    "@ABCDEFGHIJKLMNO", "PQRSTUVWXYZ[\\]^_", "`abcdefghijklmno",  "pqrstuvwxyz{|}~⌂",
    "ÇüéâäàåçêëèïîìÄÅ", "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ",  "áíóúñÑªº¿⌐¬½¼¡«»",  "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧", "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀",  "αßΓπΣσµτΦΘΩδ∞φε∩",  "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0",
};

std::array<std::string, 256> splitGlyphs() {
  std::array<std::string, 256> glyphs;
  std::size_t next = 0;
  for (std::string_view row : kRows) {
    for (std::size_t at = 0; at < row.size();) {
      // The lead byte tells how many bytes a UTF-8 glyph takes: the full block starts with 0xE2
      // and is three long.
      std::size_t length = 1;
      unsigned char lead = static_cast<unsigned char>(row[at]);
      if (lead >= 0xF0) length = 4;
      else if (lead >= 0xE0) length = 3;
      else if (lead >= 0xC0) length = 2;
      glyphs.at(next++) = std::string(row.substr(at, length));
      at += length;
    }
  }
  // Catches a table that is too short; one too long already throws in at().
  if (next != glyphs.size()) throw std::logic_error("glyph table is not 256 long");
  return glyphs;
}

}  // namespace

std::string cp437Glyph(unsigned char byte) {
  static const std::array<std::string, 256> glyphs = splitGlyphs();
  return glyphs[byte];
}

std::string cp437ToUtf8(std::string_view bytes) {
  std::string text;
  for (char byte : bytes) text += cp437Glyph(static_cast<unsigned char>(byte));
  return text;
}

// Only CR LF pairs stay as line ends. A CR or LF on its own becomes its glyph, ♪ or ◙.
std::string plainTextOf(std::string_view transcript) {
  std::string text;
  std::size_t from = 0;
  for (std::size_t end; (end = transcript.find("\r\n", from)) != std::string_view::npos;
       from = end + 2)
    text += cp437ToUtf8(transcript.substr(from, end - from)) + "\r\n";
  return text + cp437ToUtf8(transcript.substr(from));
}

}  // namespace quorl::testing
