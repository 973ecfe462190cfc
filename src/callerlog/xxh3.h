// xxHash's XXH3, compiled into each file that includes it (no library to
// ship beside the program), and its update compiled once more for AVX2.
#pragma once

#include <cstddef>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace quorl {

/// XXH3_128bits_update for a processor with AVX2 (xxh3_avx2.cc, the one
/// file built for it): the same result in half the instructions.
void updateWithAvx2(XXH3_state_t* state, const unsigned char* bytes, std::size_t size);

}  // namespace quorl
