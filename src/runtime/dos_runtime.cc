// QUORL.EXE's start and end, its heap and the C++ library's needs, with no
// C library and no libgcc for real mode.
#include "runtime/dos_runtime.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

#include "runtime/format.h"
#include "runtime/heap.h"

extern "C" {
extern unsigned char __bss_start[], __bss_end[], __heap_start[], __heap_end[];
extern unsigned char __stack_top[];
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
// A copy of the PSP in the data segment, where the program reads its
// command tail; in its own section, which the bss clearing leaves alone.
__attribute__((section(".psp"))) unsigned char __psp[256];
[[noreturn]] void quorl_start(std::uint32_t psp);
}
int main();

// DOS enters an .EXE with CS:IP and SS:SP from its header and DS = ES = the
// PSP, a .COM at 0100h with all four the PSP. Either way SS is the data
// segment: DS and ES become it, and the interrupt handlers find it in the
// code segment, where CS reaches it. 32-bit code addresses the stack
// through ESP, whose upper half must be zero.
//
// All the program's code is for a 386, which an 8086 or a 286 would run
// into the weeds; so first, in instructions every 8086 runs, the flags
// tell the processor (bits 12-15 of FLAGS cannot be cleared on an 8086 or
// 80186, nor set on a 286 in real mode), and DOS its version: the commit
// of a bulletin to disk is DOS 3.3's call. Either too old ends at once
// with one line on standard output and errorlevel 254, before anything
// is opened.
asm(R"(
  .section .text.start,"ax"
  .code16gcc
  .globl _start
_start:
  cld
  pushfw
  popw %ax
  movw %ax, %cx
  andw $0x0FFF, %ax
  pushw %ax
  popfw
  pushfw
  popw %ax
  andw $0xF000, %ax
  cmpw $0xF000, %ax
  je quorl_before_386
  movw %cx, %ax
  orw $0xF000, %ax
  pushw %ax
  popfw
  pushfw
  popw %ax
  pushw %cx
  popfw
  testw $0xF000, %ax
  jz quorl_before_386
  movb $0x30, %ah
  int $0x21
  cmpb $3, %al
  ja quorl_machine_fits
  jb quorl_before_dos_3_3
  cmpb $30, %ah
  jae quorl_machine_fits
quorl_before_dos_3_3:
  movw $quorl_dos_text, %dx
  movw $quorl_dos_text_end - quorl_dos_text, %cx
  jmp quorl_refuse_machine
quorl_before_386:
  movw $quorl_cpu_text, %dx
  movw $quorl_cpu_text_end - quorl_cpu_text, %cx
quorl_refuse_machine:
  pushw %cs
  popw %ds
  movw $1, %bx
  movb $0x40, %ah
  int $0x21
  movw $0x4CFE, %ax
  int $0x21
quorl_cpu_text:
  .ascii "QUORL needs a 386 or later.\r\n"
quorl_cpu_text_end:
quorl_dos_text:
  .ascii "QUORL needs DOS 3.3 or later.\r\n"
quorl_dos_text_end:
quorl_machine_fits:
  movw %ds, %ax
  movw %ss, %dx
  movw %dx, %ds
  movw %dx, %es
  movw %dx, %cs:quorl_data_segment
  movzwl %sp, %esp
  movzwl %ax, %eax
  calll quorl_start
  .globl quorl_data_segment
quorl_data_segment:
  .word 0
  .text
)");

namespace quorl {
namespace {

// Between the heap and the stack: what the stack's lowest bytes are painted
// with at the start; the lowest of them are the guard.
constexpr unsigned char kPaint = 0xA5;
constexpr std::size_t kGuardSize = 64;

void (*failureHandler)(int, const char*) = nullptr;
bool endChecked = false;

constinit Heap heap(__heap_start, __heap_end);

std::uint16_t dataSegment() {
  std::uint16_t ss;
  asm("movw %%ss, %0" : "=r"(ss));
  return ss;
}

std::uint16_t farWord(std::uint16_t segment, std::uint16_t offset) {
  std::uint16_t value;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0"
               : "=r"(value)
               : "r"(segment), "r"(std::uint32_t{offset})
               : "memory");
  return value;
}

bool guardTouched() {
  for (std::size_t i = 0; i < kGuardSize; ++i)
    if (__heap_end[i] != kPaint) return true;
  return false;
}

// The BIOS's intra-application area (0040:00F0), which DOS programs pass
// each other bytes in: "QM", then the stack's and the heap's peaks and
// their room, for the DOS tests' PEAKS.COM to read after the run.
void leavePeaks() {
  const std::uint16_t words[] = {
      0x4D51,
      static_cast<std::uint16_t>(stackPeak()),
      static_cast<std::uint16_t>(heapPeak()),
      static_cast<std::uint16_t>(__stack_top - __heap_end),
      static_cast<std::uint16_t>(__heap_end - __heap_start),
  };
  for (std::size_t i = 0; i < sizeof words / sizeof words[0]; ++i)
    asm volatile("movw %w0, %%fs\n\tmovw %w1, %%fs:(%2)"
                 :
                 : "r"(std::uint16_t{0x40}), "r"(words[i]), "r"(std::uint32_t{0xF0 + 2 * i})
                 : "memory");
}

}  // namespace

void setInternalFailureHandler(void (*handler)(int, const char*)) { failureHandler = handler; }

namespace {

// Once, at the first end: the peaks left for PEAKS.COM, and the guard's
// verdict.
void checkAtEnd(bool guardToo) {
  if (endChecked) return;
  endChecked = true;
  leavePeaks();
  if (guardToo && guardTouched())
    failInternally(kStackOverflowError, "quorl: the stack ran into the heap\r\n");
}

}  // namespace

void failInternally(int number, const char* diagnostic) {
  checkAtEnd(false);
  if (failureHandler != nullptr) failureHandler(number, diagnostic);
  std::size_t n = 0;
  while (diagnostic[n] != '\0') ++n;
  writeToHandle(2, diagnostic, n);
  dosExit(number);
}

void dosExit(int status) {
  checkAtEnd(true);
  asm volatile("int $0x21" : : "a"(static_cast<std::uint16_t>(0x4C00 | (status & 0xFF))));
  __builtin_unreachable();
}

void writeToHandle(std::uint16_t handle, const char* text, std::size_t size) {
  while (size > 0) {
    std::uint16_t ax = 0x4000, chunk = size > 0x8000 ? 0x8000 : static_cast<std::uint16_t>(size);
    bool failed;
    asm volatile("int $0x21"
                 : "+a"(ax), "=@ccc"(failed)
                 : "b"(handle), "c"(chunk), "d"(text)
                 : "memory");
    if (failed || ax == 0) return;
    text += ax;
    size -= ax;
  }
}

std::size_t memoryNeeded() { return reinterpret_cast<std::uintptr_t>(__stack_top); }

std::size_t stackPeak() {
  const unsigned char* at = __heap_end;
  while (at < __stack_top && *at == kPaint) ++at;
  return static_cast<std::size_t>(__stack_top - at);
}

std::size_t heapPeak() { return heap.peak(); }

}  // namespace quorl

extern "C" [[noreturn]] void quorl_start(std::uint32_t psp) {
  // PSP:02h holds the segment just past the memory DOS gave the program;
  // DOS loads an .EXE only where its header's minimum fits, but a .COM
  // gets whatever block there is.
  const std::uint16_t top = quorl::farWord(static_cast<std::uint16_t>(psp), 2);
  const std::uint32_t given = (std::uint32_t{top} - quorl::dataSegment()) * 16;
  if (top < quorl::dataSegment() || given < quorl::memoryNeeded()) {
    quorl::writeToHandle(2, "quorl: not enough memory\r\n", 26);
    quorl::dosExit(quorl::kDosInsufficientMemory);
  }
  std::uint32_t si = 0, di = reinterpret_cast<std::uintptr_t>(__psp), cx = sizeof __psp;
  asm volatile("pushw %%ds\n\tmovw %w3, %%ds\n\trep movsb\n\tpopw %%ds"
               : "+S"(si), "+D"(di), "+c"(cx)
               : "r"(psp)
               : "memory");
  // The stack moves to its place (an .EXE's is there already), and every
  // byte of it below that is painted, up to just under the frame in use.
  asm volatile("movl %0, %%esp" : : "r"(reinterpret_cast<std::uintptr_t>(__stack_top)) : "memory");
  for (unsigned char* p = __bss_start; p != __bss_end; ++p) *p = 0;
  unsigned char* sp;
  asm volatile("movl %%esp, %0" : "=r"(sp));
  for (unsigned char* p = __heap_end; p < sp - 64; ++p) *p = quorl::kPaint;
  for (void (**ctor)() = __init_array_start; ctor != __init_array_end; ++ctor) (*ctor)();
  quorl::dosExit(main());
}

// ---- the heap ------------------------------------------------------------------

namespace {

std::new_handler newHandler = nullptr;

[[noreturn]] void outOfMemory() {
  quorl::failInternally(quorl::kHeapOverflowError, "quorl: out of memory\r\n");
}

}  // namespace

void* operator new(std::size_t size) {
  // Each allocation looks at the guard too: a stack grown into the heap
  // ends the run before it writes on with damaged blocks.
  if (quorl::guardTouched())
    quorl::failInternally(quorl::kStackOverflowError, "quorl: the stack ran into the heap\r\n");
  void* p = quorl::heap.allocate(size);
  if (p == nullptr && newHandler != nullptr) newHandler();
  if (p == nullptr) outOfMemory();
  return p;
}

namespace std {
new_handler set_new_handler(new_handler handler) noexcept {
  new_handler old = newHandler;
  newHandler = handler;
  return old;
}
}  // namespace std
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { quorl::heap.free(p); }
void operator delete(void* p, std::size_t) noexcept { quorl::heap.free(p); }
void operator delete[](void* p) noexcept { quorl::heap.free(p); }
void operator delete[](void* p, std::size_t) noexcept { quorl::heap.free(p); }

// ---- the C++ ABI and the C++ library's failure calls ------------------------------

extern "C" void __cxa_pure_virtual() {
  quorl::failInternally(quorl::kAbstractCallError, "quorl: internal error (pure virtual call)\r\n");
}
// Static destructors would run at exit; DOS frees everything when the
// program ends.
extern "C" int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }
void* __dso_handle = nullptr;

namespace std {
// Without exceptions, the C++ library's failures end the run here.
void __throw_bad_alloc() { outOfMemory(); }
void __throw_length_error(const char*) { outOfMemory(); }
void __throw_logic_error(const char*) {
  quorl::failInternally(quorl::kInvalidPointerError, "quorl: internal error (logic error)\r\n");
}
void __throw_out_of_range_fmt(const char*, ...) {
  quorl::failInternally(quorl::kRangeCheckError, "quorl: internal error (out of range)\r\n");
}
void __throw_bad_array_new_length() { outOfMemory(); }
void __throw_bad_function_call() {
  quorl::failInternally(quorl::kInvalidPointerError, "quorl: internal error (empty function)\r\n");
}
void __throw_bad_optional_access() {
  quorl::failInternally(quorl::kInvalidPointerError, "quorl: internal error (empty optional)\r\n");
}
}  // namespace std

// ---- snprintf, for the runtime-error line ------------------------------------

extern "C" {
int vsnprintf(char* out, std::size_t room, const char* format, va_list arguments) {
  const int n = quorl::formatText(out, room, format, arguments);
  if (n < 0)
    quorl::failInternally(quorl::kInvalidPointerError, "quorl: internal error (format)\r\n");
  return n;
}

int snprintf(char* out, std::size_t room, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int n = vsnprintf(out, room, format, arguments);
  va_end(arguments);
  return n;
}
}
