#include "driver/dos_process.h"

#include <cstdint>

#include "bulletin/bulletin_file.h"
#include "bulletin/run_lock.h"
#include "console/standard_error.h"
#include "driver/process.h"
#include "driver/run.h"
#include "driver/runtime_error.h"
#include "io/dos_file_system.h"
#include "runtime/dos_runtime.h"

extern "C" {
void quorl_ctrl_break_entry();
void quorl_critical_error_entry();
void quorl_on_ctrl_break();
}

// int 23h (Ctrl-C, Ctrl-Break) comes on the program's own stack during an
// int 21h call, with DS as DOS had it: the program's data segment is kept
// in its code segment (the runtime's entry), where CS reaches it.
// Returning with IRET lets DOS go on with that call. int 24h (a critical error) answers
// "fail", so the call fails with an error instead of DOS asking the sysop
// "Abort, Retry, Fail?" in the middle of a nightly batch.
asm(R"(
  .text
  .code16gcc
  .globl quorl_ctrl_break_entry
quorl_ctrl_break_entry:
  pushal
  pushw %ds
  pushw %es
  movw %cs:quorl_data_segment, %ds
  movw %cs:quorl_data_segment, %es
  cld
  calll quorl_on_ctrl_break
  popw %es
  popw %ds
  popal
  iretw
  .globl quorl_critical_error_entry
quorl_critical_error_entry:
  movb $3, %al
  iretw
)");

namespace quorl {
namespace {

std::uint8_t breakChecking = 0;

// ah=25h takes the handler at DS:DX, and the handler is code: DS is CS for
// the call.
void setInterruptVector(std::uint8_t number, void (*handler)()) {
  asm volatile("pushw %%ds\n\tpushw %%cs\n\tpopw %%ds\n\tint $0x21\n\tpopw %%ds"
               :
               : "a"(static_cast<std::uint16_t>(0x2500 | number)),
                 "d"(static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(handler)))
               : "memory");
}

// ax=3300h reads DOS's BREAK setting, 3301h sets it: on, DOS looks for
// Ctrl-C at every call, so a run on files alone can be stopped too.
std::uint8_t breakSetting() {
  std::uint16_t dx = 0;
  asm volatile("int $0x21" : "+d"(dx) : "a"(std::uint16_t{0x3300}) : "memory");
  return static_cast<std::uint8_t>(dx);
}

void setBreak(std::uint8_t on) {
  asm volatile("int $0x21" : : "a"(std::uint16_t{0x3301}), "d"(std::uint16_t{on}) : "memory");
}

// Whatever stop is left at the end of a run (a Ctrl-C that came after the
// last look, a Ctrl-Break during the title picture) was this run's: it is
// taken out of the keyboard buffer and the BIOS's flag, so that neither
// reaches the batch file or the next program. Other keys stay.
void dropStops() {
  for (;;) {
    bool none;
    std::uint16_t key = 0x0100;
    asm volatile("int $0x16" : "+a"(key), "=@ccz"(none) : : "memory");
    if (none || (key != 0x2E03 && key != 0x0000)) break;
    std::uint16_t taken = 0x0000;
    asm volatile("int $0x16" : "+a"(taken) : : "memory");
  }
  asm volatile("movw %w0, %%fs\n\tandb $0x7F, %%fs:0x71" : : "r"(std::uint16_t{0x40}) : "memory");
}

}  // namespace

// BREAK as the sysop had it, and no stop left behind, at every end of the
// program.
void putBreakBack() {
  dropStops();
  setBreak(breakChecking);
}

namespace {

// Set once the new bulletins are all in place (bulletinsInPlace): a stop
// from then on ends the run with errorlevel 0.
volatile bool inPlace = false;

[[noreturn]] void stopNow() {
  removeUnfinishedBulletin();
  removeRunLock();
  putBreakBack();
  dosExit(inPlace ? kStatusSuccess : kStatusInterrupted);
}

void stopAfterReplacing() { stopNow(); }

// Set while the bulletins are put in place (StopsHeld), and a stop that
// came meanwhile.
volatile bool stopsHeld = false;
volatile bool stopCameWhileHeld = false;

// DOS looks for Ctrl-C only in some of its calls (and DOSBox in none of the
// file calls), so the program also looks itself before each block it reads
// or writes: the BIOS's Ctrl-Break flag (0040:0071, bit 7), and a Ctrl-C or
// the Ctrl-Break the BIOS puts first in the keyboard buffer, which is taken
// out so that COMMAND.COM does not see it again.
void stopOnKeys() {
  std::uint8_t flag;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:0x71, %0" : "=q"(flag) : "r"(std::uint16_t{0x40}));
  bool none;
  std::uint16_t key = 0x0100;
  asm volatile("int $0x16" : "+a"(key), "=@ccz"(none) : : "memory");
  const bool stopKey = !none && (key == 0x2E03 || key == 0x0000);
  if ((flag & 0x80) == 0 && !stopKey) return;
  if (stopKey) asm volatile("int $0x16" : : "a"(std::uint16_t{0x0000}) : "memory");
  const std::uint8_t cleared = flag & 0x7F;
  asm volatile("movw %w0, %%fs\n\tmovb %1, %%fs:0x71"
               :
               : "r"(std::uint16_t{0x40}), "q"(cleared)
               : "memory");
  quorl_on_ctrl_break();
}

}  // namespace

StopsHeld::StopsHeld() { stopsHeld = true; }

StopsHeld::~StopsHeld() {
  stopsHeld = false;
  if (stopCameWhileHeld) stopNow();
}

void bulletinsInPlace() noexcept { inPlace = true; }

bool stopHeldBack() noexcept { return stopCameWhileHeld; }

void prepareProcess() {
  breakChecking = breakSetting();
  setInterruptVector(0x23, quorl_ctrl_break_entry);
  setInterruptVector(0x24, quorl_critical_error_entry);
  // The program's own failures (the heap exhausted, the stack into the
  // heap, a check of the C++ library) end as a runtime error does.
  setInternalFailureHandler([](int number, const char* why) {
    const Operation operation = number == kStackOverflow  ? Operation::kStackLimit
                                : number == kHeapOverflow ? Operation::kMemory
                                                          : Operation::kInternal;
    endForLackOf(number, operation, why);
  });
  setBreak(1);
  setStopCheck(stopOnKeys);
}

void endForLackOf(int number, Operation operation, const char* why) noexcept {
  removeUnfinishedBulletin();
  removeRunLock();
  char line[kRuntimeErrorLineRoom];
  const int length = formatRuntimeErrorLine(line, number, Subject::kConsole, operation, "\r\n");
  if (length > 0) writeToHandle(1, line, static_cast<std::size_t>(length));
  writeStandardError(why);
  putBreakBack();
  dosExit(number);
}

// The linker fixes the stack, and the start checks that the segment holds it.
std::size_t stackLimit() { return 0; }

bool takesVersionOption() { return false; }

const char* usageReference() { return ""; }

}  // namespace quorl

// Called only from the int 23h entry above, which the optimiser cannot see.
extern "C" __attribute__((used)) void quorl_on_ctrl_break() {
  // While the set is put in place the stop waits for all of it, and
  // during the replacement of one bulletin for its rename.
  if (quorl::stopsHeld) {
    quorl::stopCameWhileHeld = true;
    return;
  }
  if (!quorl::deferStopWhileReplacing(quorl::stopAfterReplacing)) quorl::stopNow();
}
