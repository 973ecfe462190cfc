// OVERRUN.EXE END|NEW: QUORL.EXE's runtime and process, with a stack that
// grows on purpose into the guard between the heap and the stack, as a
// deeper path through the program would. Then it ends (END), or first
// allocates and says so on standard output (NEW). Either way the guard
// must end the run with runtime error 202, and NEW before its line.
#include <cstddef>
#include <cstdint>

#include "driver/dos_process.h"
#include "driver/process.h"
#include "runtime/dos_runtime.h"

extern "C" unsigned char __psp[], __heap_end[];

namespace {

// Frames smaller than the 64-byte guard, so that the deepest one begins
// inside it and none reaches the heap below.
constexpr std::size_t kFrameBytes = 24;

[[gnu::noinline]] int descend(std::uintptr_t guardTop) {
  volatile unsigned char frame[kFrameBytes];
  for (std::size_t i = 0; i < kFrameBytes; ++i) frame[i] = 0;
  if (reinterpret_cast<std::uintptr_t>(&frame[0]) >= guardTop) return descend(guardTop) + frame[0];
  return frame[0];
}

}  // namespace

int main() {
  unsigned length = __psp[0x80], i = 0;
  while (i < length && __psp[0x81 + i] == ' ') ++i;
  const char which = i < length ? static_cast<char>(__psp[0x81 + i] & ~0x20) : '\0';
  if (which != 'E' && which != 'N') return 2;
  quorl::prepareProcess();
  descend(reinterpret_cast<std::uintptr_t>(__heap_end) + 64);
  if (which == 'N') {
    void* block = ::operator new(16);
    constexpr char kSaid[] = "allocated after the overrun\r\n";
    quorl::writeToHandle(1, kSaid, sizeof kSaid - 1);
    ::operator delete(block);
  }
  quorl::putBreakBack();
  return 0;
}
