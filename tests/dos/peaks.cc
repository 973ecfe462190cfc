// PEAKS.COM FILE: appends to FILE what the program before it left in the
// BIOS's intra-application area (0040:00F0) at its end: its stack peak,
// heap peak, stack size and heap size in bytes, as one decimal line, or
// "none" when it left nothing there.
#include <cstdint>

#include "command_tail.h"
#include "io/dos_calls.h"

namespace {

std::uint16_t biosWord(std::uint16_t offset) {
  std::uint16_t value;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0"
               : "=r"(value)
               : "r"(std::uint16_t{0x40}), "r"(std::uint32_t{offset})
               : "memory");
  return value;
}

void clearBiosWord(std::uint16_t offset) {
  asm volatile("movw %w0, %%fs\n\tmovw $0, %%fs:(%1)"
               :
               : "r"(std::uint16_t{0x40}), "r"(std::uint32_t{offset})
               : "memory");
}

char* decimal(char* at, unsigned value) {
  char digits[6];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) *at++ = digits[--n];
  return at;
}

}  // namespace

int main() {
  static char name[128];
  unsigned i = 0;
  if (quorl::dos_test::nextWord(i, name, sizeof name) == 0) return 1;
  static char line[40];
  char* at = line;
  if (biosWord(0xF0) == 0x4D51) {
    for (std::uint16_t offset = 0xF2; offset <= 0xF8; offset += 2) {
      at = decimal(at, biosWord(offset));
      *at++ = ' ';
    }
    --at;
  } else {
    for (const char* c = "none"; *c != '\0'; ++c) *at++ = *c;
  }
  *at++ = '\r';
  *at++ = '\n';
  // Left for no later program to take for its own.
  clearBiosWord(0xF0);
  std::uint16_t handle = 0, written = 0;
  if (quorl::dos::open(name, 2, &handle) != 0 && quorl::dos::createNew(name, &handle) != 0)
    return 1;
  std::uint32_t end = 0;
  quorl::dos::seek(handle, 2, 0, &end);
  quorl::dos::write(handle, line, static_cast<std::uint16_t>(at - line), &written);
  return quorl::dos::close(handle);
}
