// STOP.COM C|B: makes the next program see a stop the sysop asked for, as
// the BIOS leaves it: C puts Ctrl-C in the keyboard buffer (int 16h, 05h),
// B sets the BIOS's Ctrl-Break flag (0040:0071, bit 7).
#include <cstdint>

extern "C" unsigned char __psp[];

int main() {
  unsigned length = __psp[0x80], i = 0;
  while (i < length && __psp[0x81 + i] == ' ') ++i;
  const char which = i < length ? static_cast<char>(__psp[0x81 + i]) : '\0';
  if (which == 'C' || which == 'c') {
    std::uint16_t ax = 0x0500;
    asm volatile("int $0x16" : "+a"(ax) : "c"(std::uint16_t{0x2E03}) : "memory");
    return ax & 0xFF;  // 0 when the buffer took it
  }
  if (which == 'B' || which == 'b') {
    asm volatile(
        "movw %w0, %%fs\n\t"
        "orb $0x80, %%fs:0x71"
        :
        : "r"(std::uint16_t{0x40})
        : "memory");
    return 0;
  }
  return 2;
}
