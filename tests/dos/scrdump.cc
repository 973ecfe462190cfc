// SCRDUMP.COM FILE: writes colour text memory as it is now (B800:0000, 4000
// bytes), then the cursor's column and row (from 1, a byte each), so that the
// tests can check on the host what the program before it left on screen.
#include <cstdint>

#include "io/dos_calls.h"

extern "C" unsigned char __psp[];

namespace {

void copyFromTextMemory(void* to, std::uint16_t count) {
  std::uint32_t si = 0, di = reinterpret_cast<std::uintptr_t>(to), cx = count;
  asm volatile(
      "pushw %%ds\n\t"
      "movw %w[segment], %%ds\n\t"
      "rep movsb\n\t"
      "popw %%ds"
      : "+S"(si), "+D"(di), "+c"(cx)
      : [segment] "r"(std::uint16_t{0xB800})
      : "memory");
}

std::uint16_t cursor() {
  std::uint16_t ax = 0x0300, cx, dx;
  asm volatile("int $0x10" : "+a"(ax), "=c"(cx), "=d"(dx) : "b"(std::uint16_t{0}) : "memory");
  return dx;
}

}  // namespace

int main() {
  static unsigned char screen[4002];
  static char name[128];
  unsigned length = __psp[0x80], i = 0, n = 0;
  while (i < length && __psp[0x81 + i] == ' ') ++i;
  while (i < length && __psp[0x81 + i] != ' ' && __psp[0x81 + i] != '\r' && n < 127)
    name[n++] = static_cast<char>(__psp[0x81 + i++]);
  if (n == 0) return 1;
  const std::uint16_t at = cursor();
  copyFromTextMemory(screen, 4000);
  screen[4000] = static_cast<unsigned char>((at & 0xFF) + 1);
  screen[4001] = static_cast<unsigned char>((at >> 8) + 1);
  std::uint16_t handle = 0, written = 0;
  quorl::dos::remove(name);
  if (int error = quorl::dos::createNew(name, &handle)) return error;
  if (int error = quorl::dos::write(handle, screen, sizeof screen, &written)) return error;
  return quorl::dos::close(handle);
}
