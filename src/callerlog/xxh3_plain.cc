// Every processor but x86: xxHash picks its vector form itself (NEON on
// ARM) from what the compiler targets.
#include "callerlog/xxh3.h"

namespace quorl {

void updateXxh3(XXH3_state_t* state, const unsigned char* bytes, std::size_t size,
                std::uint64_t /*before*/) {
  static_cast<void>(XXH3_128bits_update(state, bytes, size));
}

}  // namespace quorl
