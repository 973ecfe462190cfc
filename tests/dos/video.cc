// VIDEO.COM MODE [50] [Pn] [FILL]: sets the BIOS video mode MODE (hex,
// int 10h ah=0), then with 50 loads the 8x8 font (ax=1112h: 50 rows on a
// VGA, 43 on an EGA), with Pn makes page n the active one (ah=5), and with
// FILL writes the pattern of fillByte() over the whole 32 KiB window of
// the mode's text memory (B000 for mode 7, else B800), so that the tests
// see which bytes the next program wrote and which it left.
#include <cstdint>

extern "C" unsigned char __psp[];

namespace {

// Each byte its own, from its offset: a write of the right bytes to the
// wrong place shows.
unsigned char fillByte(unsigned offset) {
  return static_cast<unsigned char>((offset * 7 + offset / 256 + 1) & 0xFF);
}

void video(std::uint16_t ax, std::uint16_t bx) {
  asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
               : "+a"(ax), "+b"(bx)
               :
               : "ecx", "edx", "esi", "edi", "memory");
}

int hexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

int main() {
  const unsigned length = __psp[0x80];
  unsigned i = 0;
  auto word = [&](char* out, unsigned room) {
    unsigned n = 0;
    while (i < length && __psp[0x81 + i] == ' ') ++i;
    while (i < length && __psp[0x81 + i] != ' ' && __psp[0x81 + i] != '\r') {
      if (n + 1 < room) out[n++] = static_cast<char>(__psp[0x81 + i]);
      ++i;
    }
    out[n] = '\0';
    return n;
  };
  char text[8];
  if (word(text, sizeof text) == 0) return 1;
  int mode = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    const int digit = hexDigit(static_cast<unsigned char>(*c));
    if (digit < 0) return 1;
    mode = mode * 16 + digit;
  }
  video(static_cast<std::uint16_t>(mode & 0x7F), 0);
  bool fill = false;
  while (word(text, sizeof text) != 0) {
    if (text[0] == '5' && text[1] == '0' && text[2] == '\0') {
      video(0x1112, 0);
    } else if ((text[0] == 'P' || text[0] == 'p') && hexDigit(text[1]) >= 0 && text[2] == '\0') {
      video(static_cast<std::uint16_t>(0x0500 | hexDigit(text[1])), 0);
    } else if ((text[0] == 'F' || text[0] == 'f') && (text[1] == 'I' || text[1] == 'i')) {
      fill = true;
    } else {
      return 1;
    }
  }
  if (!fill) return 0;
  const std::uint16_t segment = mode == 7 ? 0xB000 : 0xB800;
  for (unsigned offset = 0; offset < 0x8000; ++offset) {
    asm volatile(
        "movw %w[segment], %%fs\n\t"
        "movb %b[value], %%fs:(%w[offset])"
        :
        : [segment] "r"(segment), [value] "q"(fillByte(offset)), [offset] "b"(offset)
        : "memory");
  }
  return 0;
}
