// The seed of the temporary names on Linux: eight bytes from the kernel,
// one system call. std::random_device would first probe the processor for
// its random instructions, which under a hypervisor costs more than the
// rest of a night's run for each of the six seeds a run takes.
#include <unistd.h>

#include <cstdint>
#include <random>

#include "io/temporary_name.h"

namespace quorl {

std::uint64_t temporarySeed() {
  std::uint64_t seed = 0;
  if (::getentropy(&seed, sizeof seed) == 0) return seed;
  // A kernel without getrandom (before 3.17).
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

}  // namespace quorl
