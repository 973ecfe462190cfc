// The seed of the temporary names on Windows: the system's random device.
#include <cstdint>
#include <random>

#include "io/temporary_name.h"

namespace quorl {

std::uint64_t temporarySeed() {
  std::random_device seed;
  return (static_cast<std::uint64_t>(seed()) << 32) ^ seed();
}

}  // namespace quorl
