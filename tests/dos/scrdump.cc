// SCRDUMP.COM FILE [SEGMENT]: writes colour text memory as it is now
// (B800:0000, 4000 bytes), or with SEGMENT (hex) the whole 32 KiB window
// there, then the cursor's column and row on the active page (from 1, a
// byte each), so that the tests can check on the host what the program
// before it left on screen.
#include <cstdint>

#include "command_tail.h"
#include "io/dos_calls.h"

namespace {

void copyFromVideoMemory(std::uint16_t segment, std::uint16_t offset, void* to,
                         std::uint16_t count) {
  std::uint32_t si = offset, di = reinterpret_cast<std::uintptr_t>(to), cx = count;
  asm volatile(
      "pushw %%ds\n\t"
      "movw %w[segment], %%ds\n\t"
      "rep movsb\n\t"
      "popw %%ds"
      : "+S"(si), "+D"(di), "+c"(cx)
      : [segment] "r"(segment)
      : "memory");
}

// int 10h ah=3 for the page at 0040:0062.
std::uint16_t cursor() {
  std::uint16_t page;
  asm volatile("movw %w1, %%fs\n\tmovzbw %%fs:0x62, %0"
               : "=r"(page)
               : "r"(std::uint16_t{0x40})
               : "memory");
  std::uint16_t ax = 0x0300, cx, dx;
  asm volatile("int $0x10"
               : "+a"(ax), "=c"(cx), "=d"(dx)
               : "b"(static_cast<std::uint16_t>(page << 8))
               : "memory");
  return dx;
}

}  // namespace

int main() {
  static unsigned char screen[4096];
  static char name[128];
  const unsigned length = __psp[0x80];
  unsigned i = 0;
  if (quorl::dos_test::nextWord(i, name, sizeof name) == 0) return 1;
  while (i < length && __psp[0x81 + i] == ' ') ++i;
  std::uint16_t segment = 0;
  bool window = false;
  for (; i < length && __psp[0x81 + i] != ' ' && __psp[0x81 + i] != '\r'; ++i) {
    const unsigned char c = __psp[0x81 + i];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : -1;
    if (digit < 0) return 1;
    segment = static_cast<std::uint16_t>(segment * 16 + digit);
    window = true;
  }
  const std::uint16_t at = cursor();
  const unsigned char place[2] = {static_cast<unsigned char>((at & 0xFF) + 1),
                                  static_cast<unsigned char>((at >> 8) + 1)};
  std::uint16_t handle = 0, written = 0;
  quorl::dos::remove(name);
  if (int error = quorl::dos::createNew(name, &handle)) return error;
  if (!window) {
    copyFromVideoMemory(0xB800, 0, screen, 4000);
    screen[4000] = place[0];
    screen[4001] = place[1];
    if (int error = quorl::dos::write(handle, screen, 4002, &written)) return error;
    return quorl::dos::close(handle);
  }
  for (std::uint32_t offset = 0; offset < 0x8000; offset += sizeof screen) {
    copyFromVideoMemory(segment, static_cast<std::uint16_t>(offset), screen, sizeof screen);
    if (int error = quorl::dos::write(handle, screen, sizeof screen, &written)) return error;
  }
  if (int error = quorl::dos::write(handle, place, sizeof place, &written)) return error;
  return quorl::dos::close(handle);
}
