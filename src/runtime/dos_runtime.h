// What QUORL.EXE has instead of a C library and libgcc, the bottom of every
// other area on DOS (dos_runtime.cc, dos_memory.cc, heap.cc, format.cc):
// the entry and the C++ start, the memory functions and the 64-bit division
// GCC calls by itself, the heap, snprintf, the C++ ABI stubs; and the few
// services the DOS platform files call.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorl {

/// DOS's own number for "insufficient memory": the errorlevel of a run
/// that finds too little memory before it starts.
inline constexpr int kDosInsufficientMemory = 8;

/// The runtime errors of the program's own failures, in the numbers a sysop
/// knows from DOS programs: a division by zero, a range check, the stack
/// into the heap, the heap exhausted, an invalid pointer (a null where a
/// text must be, an empty function), a call to an abstract method.
inline constexpr int kDivisionByZeroError = 200;
inline constexpr int kRangeCheckError = 201;
inline constexpr int kStackOverflowError = 202;
inline constexpr int kHeapOverflowError = 203;
inline constexpr int kInvalidPointerError = 204;
inline constexpr int kAbstractCallError = 211;

/// Ends the program with `status` as its errorlevel (int 21h, 4Ch). The
/// first end looks at the guard below the stack: if the stack reached it,
/// the run ends with runtime error 202 instead.
[[noreturn]] void dosExit(int status);
/// Writes all of `text` to a DOS handle as far as it goes; errors are moot
/// for the diagnostics it carries.
void writeToHandle(std::uint16_t handle, const char* text, std::size_t size);

/// What ends a run at a failure of the program's own, set by the process:
/// it gets the runtime error number and a diagnostic line, and does not
/// return. Until it is set, the diagnostic goes to standard error and the
/// number is the errorlevel.
void setInternalFailureHandler(void (*handler)(int number, const char* diagnostic));
/// Ends the run for such a failure (through the handler).
[[noreturn]] void failInternally(int number, const char* diagnostic);

/// The bytes of the data segment the program needs: its data, heap and
/// stack (and in a .COM the PSP and the code before them).
std::size_t memoryNeeded();

/// The most stack and heap the run has used so far, in bytes: the stack
/// painted at the start and read back, the heap's highest block.
std::size_t stackPeak();
std::size_t heapPeak();

}  // namespace quorl
