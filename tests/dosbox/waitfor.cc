// WAITFOR.COM FILE: a DOS program for the DOSBox test that waits, in the
// running DOSBox, until the host has made FILE. A batch file cannot wait for
// it itself: `if exist` looks in DOSBox's cached listing of the directory,
// which does not show a file the host made after the listing was read,
// while opening a file by its name asks the host. So this opens FILE once
// every clock tick (18.2 a second), and ends with errorlevel 0 when it
// opens, or 1 after about a minute.
//
// Built with the host's g++ -m16 (32-bit code in real mode, a 386 or
// later) and com.ld into a .COM: no C library, the entry below.
#include <stdint.h>

namespace {

constexpr uint32_t kTicksToWait = 60 * 182 / 10;

[[noreturn]] void exitWith(uint8_t errorlevel) {
  asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | errorlevel)));
  __builtin_unreachable();
}

// The BIOS tick count at 0040:006C.
uint32_t ticks() {
  uint32_t value;
  asm volatile(
      "mov %w[segment], %%fs\n\t"
      "movl %%fs:0x6C, %[value]"
      : [value] "=r"(value)
      : [segment] "r"(uint16_t{0x40})
      : "memory");
  return value;
}

// True when int 21h AH=3Dh opens the file (read-only); it is closed again.
bool opens(const char* path) {
  uint16_t ax = 0x3D00;
  bool failed;
  asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "d"(path) : "memory");
  if (failed) return false;
  uint16_t close = 0x3E00;
  asm volatile("int $0x21" : "+a"(close) : "b"(ax) : "memory", "cc");
  return true;
}

}  // namespace

extern "C" [[noreturn]] void waitForFile() {
  // The command tail: its length at offset 80h of the PSP, the text after
  // it, ended by CR. It becomes the file's name, without the blanks around.
  // The PSP is at offset 0, taken through asm so that the compiler does not
  // treat it as a null pointer.
  char* psp;
  asm("xorl %0, %0" : "=r"(psp));
  char* tail = psp + 0x81;
  auto length = static_cast<uint8_t>(psp[0x80]);
  char* name = tail;
  while (name < tail + length && *name == ' ') ++name;
  char* end = name;
  while (end < tail + length && *end != ' ' && *end != '\r') ++end;
  if (end == name) exitWith(2);
  *end = '\0';

  const uint32_t start = ticks();
  for (;;) {
    if (opens(name)) exitWith(0);
    uint32_t now = ticks();
    // The count goes back to 0 at midnight, after 0x1800B0 ticks.
    if ((now >= start ? now - start : now + 0x1800B0 - start) > kTicksToWait) exitWith(1);
    asm volatile("sti; hlt");
  }
}

// DOS enters a .COM at 0100h with SP near the segment's end; the upper half
// of ESP is cleared, since the 32-bit code addresses the stack through it.
asm(R"(
  .section .text.start,"ax"
  .globl _start
_start:
  movzwl %sp, %esp
  calll waitForFile
  .text
)");
