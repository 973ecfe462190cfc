// Built with -mavx2 and holding nothing else, so that no code of any other
// file is ever made with those instructions: it is called only where the
// processor has them (extent_checksum.cc).
#include "callerlog/xxh3.h"

namespace quorl {

void updateWithAvx2(XXH3_state_t* state, const unsigned char* bytes, std::size_t size) {
  static_cast<void>(XXH3_128bits_update(state, bytes, size));
}

}  // namespace quorl
