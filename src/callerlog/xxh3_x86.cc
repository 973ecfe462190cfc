// x86: the AVX2 form where the processor has it. Built without -mavx2, so
// that the test for it runs on any x86.
//
// The processor is asked only once a checksum has taken in enough of a log
// for AVX2 to pay for the asking: under a hypervisor each cpuid is a trip
// out of the machine of several microseconds, more than AVX2 saves on a
// night's log, and a probe the compiler links in for __builtin_cpu_supports
// would run at the start of every run, the usage screen's too.
#include <cpuid.h>

#include <cstdint>

#include "callerlog/xxh3.h"

namespace quorl {
namespace {

// About where AVX2's saving (12 µs a MiB here) passes the probe's cost.
constexpr std::uint64_t kProbeFrom = 1024 * 1024;

// AVX2 in the processor, and its registers kept by the system (XCR0's SSE
// and AVX state bits): the same answer as __builtin_cpu_supports("avx2").
bool probeAvx2() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid(1, eax, ebx, ecx, edx);
  if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return false;
  unsigned low = 0, high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  if ((low & 0x6) != 0x6) return false;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  return (ebx & bit_AVX2) != 0;
}

bool haveAvx2() {
  static const bool have = probeAvx2();
  return have;
}

}  // namespace

void updateXxh3(XXH3_state_t* state, const unsigned char* bytes, std::size_t size,
                std::uint64_t before) {
  if (before + size >= kProbeFrom && haveAvx2()) {
    updateWithAvx2(state, bytes, size);
  } else {
    static_cast<void>(XXH3_128bits_update(state, bytes, size));
  }
}

}  // namespace quorl
