// KEYS.COM FILE: writes to FILE how many Ctrl-C (2E03h) and Ctrl-Break
// (0000h) keys wait in the BIOS's keyboard buffer and the BIOS's
// Ctrl-Break flag (0040:0071, bit 7), as "stops N flag F", so that the
// tests see what a run left for the next program. Then it empties the
// buffer and clears the flag, so that the next case starts clean.
#include <cstdint>

#include "command_tail.h"
#include "io/dos_calls.h"

namespace {

std::uint16_t bios16(std::uint16_t offset) {
  std::uint16_t value;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%w2), %0"
               : "=r"(value)
               : "r"(std::uint16_t{0x40}), "b"(offset)
               : "memory");
  return value;
}

}  // namespace

int main() {
  static char name[128];
  unsigned i = 0;
  if (quorl::dos_test::nextWord(i, name, sizeof name) == 0) return 1;
  unsigned stops = 0;
  const std::uint16_t start = bios16(0x80), end = bios16(0x82);
  for (std::uint16_t at = bios16(0x1A), tail = bios16(0x1C); at != tail;) {
    const std::uint16_t key = bios16(at);
    if (key == 0x2E03 || key == 0x0000) ++stops;
    at = static_cast<std::uint16_t>(at + 2);
    if (at >= end) at = start;
  }
  const unsigned flag = (bios16(0x71) & 0x80) != 0 ? 1 : 0;
  for (;;) {
    bool none;
    asm volatile("int $0x16" : "=@ccz"(none) : "a"(std::uint16_t{0x0100}) : "memory");
    if (none) break;
    asm volatile("int $0x16" : : "a"(std::uint16_t{0x0000}) : "memory");
  }
  asm volatile("movw %w0, %%fs\n\tandb $0x7F, %%fs:0x71" : : "r"(std::uint16_t{0x40}) : "memory");
  char line[] = "stops 0 flag 0\r\n";
  line[6] = static_cast<char>('0' + (stops > 9 ? 9 : stops));
  line[13] = static_cast<char>('0' + flag);
  std::uint16_t handle = 0, written = 0;
  if (quorl::dos::createNew(name, &handle) != 0) return 1;
  quorl::dos::write(handle, line, sizeof line - 1, &written);
  return quorl::dos::close(handle);
}
