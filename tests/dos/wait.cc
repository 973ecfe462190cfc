// WAIT.COM: waits two seconds on the BIOS tick count, touching nothing, so
// that a screenshot can be taken of what the program before it left.
#include <cstdint>

#include "io/dos_calls.h"

int main() {
  const std::uint32_t start = quorl::dos::biosTicks();
  while (quorl::dos::ticksSince(start, quorl::dos::biosTicks()) < 37) quorl::dos::idle();
  return 0;
}
