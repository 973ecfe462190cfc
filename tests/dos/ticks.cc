// TICKS.COM FILE: appends the BIOS tick count (18.2 a second) to FILE as a
// decimal line, so that the tests can measure a run between two of them.
#include <cstdint>

#include "command_tail.h"
#include "io/dos_calls.h"

int main() {
  static char name[128];
  unsigned i = 0;
  if (quorl::dos_test::nextWord(i, name, sizeof name) == 0) return 1;
  std::uint32_t ticks = quorl::dos::biosTicks();
  char line[16];
  int count = 0;
  char digits[12];
  do {
    digits[count++] = static_cast<char>('0' + ticks % 10);
    ticks /= 10;
  } while (ticks != 0);
  int at = 0;
  while (count > 0) line[at++] = digits[--count];
  line[at++] = '\r';
  line[at++] = '\n';
  std::uint16_t handle = 0, written = 0;
  if (quorl::dos::open(name, 1, &handle) != 0 && quorl::dos::createNew(name, &handle) != 0)
    return 1;
  std::uint32_t end = 0;
  quorl::dos::seek(handle, 2, 0, &end);
  quorl::dos::write(handle, line, static_cast<std::uint16_t>(at), &written);
  return quorl::dos::close(handle);
}
