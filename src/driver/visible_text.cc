#include "driver/visible_text.h"

#include <cstdint>
#include <cstdio>

namespace quorl {
namespace {

// Code points that are not text a terminal should act on: C1 controls,
// which 8-bit terminals obey even when written in UTF-8 by some; the marks,
// embeddings, overrides and isolates that reorder a line (U+202E turns it
// around); the line and paragraph separators; invisible joiners and the
// byte-order mark.
bool isControlCodePoint(std::uint32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x061C || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF;
}

void appendByteEscape(std::string& out, unsigned char byte) {
  char escape[5];
  std::snprintf(escape, sizeof escape, "\\x%02X", byte);
  out += escape;
}

// The length of the valid UTF-8 sequence starting at `at` and its code
// point, or 0 where the bytes there are not one (overlong forms, surrogates
// and values past U+10FFFF included).
std::size_t utf8Sequence(std::string_view bytes, std::size_t at, std::uint32_t* code) {
  const unsigned char lead = static_cast<unsigned char>(bytes[at]);
  std::size_t length = 0;
  std::uint32_t value = 0;
  std::uint32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (bytes.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = static_cast<unsigned char>(bytes[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return length;
}

}  // namespace

std::string visibleText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const unsigned char byte = static_cast<unsigned char>(bytes[at]);
    if (byte >= 0x20 && byte < 0x7F) {
      out += static_cast<char>(byte);
      ++at;
      continue;
    }
    std::uint32_t code = 0;
    const std::size_t length = byte < 0x80 ? 0 : utf8Sequence(bytes, at, &code);
    if (length == 0) {
      appendByteEscape(out, byte);
      ++at;
    } else if (isControlCodePoint(code)) {
      char escape[12];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(code));
      out += escape;
      at += length;
    } else {
      out.append(bytes, at, length);
      at += length;
    }
  }
  return out;
}

}  // namespace quorl
