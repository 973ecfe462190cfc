// The few services of QUORL.COM's own runtime (dos_runtime.cc) that the DOS
// platform files call: the end of the program, writes to a DOS handle, and
// the figures of the one segment the program lives in.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorl {

/// DOS's own number for "insufficient memory", also the errorlevel of a run
/// that finds too little.
inline constexpr int kDosInsufficientMemory = 8;

/// Ends the program with `status` as its errorlevel (int 21h, 4Ch).
[[noreturn]] void dosExit(int status);
/// Writes all of `text` to a DOS handle as far as it goes; errors are moot
/// for the diagnostics it carries.
void writeToHandle(std::uint16_t handle, const char* text, std::size_t size);

/// What runs before a run that cannot go on ends (out of memory): removes
/// the unfinished bulletin.
void setAbandonHook(void (*hook)());
/// Ends a run that cannot go on: the hook, `diagnostic` on standard error,
/// then `status`.
[[noreturn]] void abandonRun(const char* diagnostic, int status);

/// The bytes of the segment the program needs: PSP, image, data, heap and
/// stack.
std::size_t memoryNeeded();

/// A 16-bit word of the program segment prefix.
inline std::uint16_t pspWord(std::size_t offset) {
  std::uint16_t value;
  asm volatile("movw (%1), %0" : "=r"(value) : "r"(static_cast<std::uint32_t>(offset)) : "memory");
  return value;
}

}  // namespace quorl
