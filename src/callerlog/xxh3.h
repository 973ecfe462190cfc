// xxHash's XXH3, compiled into each file that includes it (no library to
// ship beside the program), and its update in the processor's fastest
// form: on x86 compiled once more for AVX2, used where the processor has it
// (xxh3_x86.cc, xxh3_avx2.cc); elsewhere as xxHash picks it (xxh3_plain.cc,
// NEON on ARM).
#pragma once

#include <cstddef>
#include <cstdint>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace quorl {

/// XXH3_128bits_update in the fastest form the processor has, `before` the
/// bytes the state has taken in already (on x86 a short log is not worth
/// asking the processor about); the result is the same in every form.
void updateXxh3(XXH3_state_t* state, const unsigned char* bytes, std::size_t size,
                std::uint64_t before);

/// XXH3_128bits_update for a processor with AVX2 (xxh3_avx2.cc, the one
/// file built for it, on x86 only): the same result in half the
/// instructions.
void updateWithAvx2(XXH3_state_t* state, const unsigned char* bytes, std::size_t size);

}  // namespace quorl
