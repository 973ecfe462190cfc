// x86: the AVX2 form where the processor has it. Built without -mavx2, so
// that the test for it runs on any x86.
#include "callerlog/xxh3.h"

namespace quorl {
namespace {

bool haveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}

}  // namespace

void updateXxh3(XXH3_state_t* state, const unsigned char* bytes, std::size_t size) {
  if (haveAvx2()) {
    updateWithAvx2(state, bytes, size);
  } else {
    static_cast<void>(XXH3_128bits_update(state, bytes, size));
  }
}

}  // namespace quorl
