#include "driver/process.h"

#include <windows.h>

#include <cstring>

#include "bulletin/bulletin_file.h"
#include "bulletin/run_lock.h"
#include "console/title_screen.h"

namespace quorl {
namespace {

// What Windows itself gives a program that Ctrl+C ends
// (STATUS_CONTROL_C_EXIT): a scheduler or batch file sees the run was cut
// short.
constexpr UINT kInterrupted = 0xC000013A;

// Set while the bulletins are put in place (StopsHeld).
volatile LONG stopsHeld = 0;
// Set once the new bulletins are all in place (bulletinsInPlace).
volatile LONG inPlace = 0;

// Ctrl+C, Ctrl+Break, closing the window, logging off or shutting down must
// not leave a temporary bulletin behind, nor end with a status that says
// all went well. The handler runs on a thread of its own while the run
// goes on; the process ends here, so nothing the run does afterwards can
// be mistaken for success. (The run is not stopped first: held still in
// the heap's lock, it would hang the removal. A temporary it makes in the
// moment between is unlocked once the process is gone, and the next run
// removes it.) Once the title screen shows, the bulletins are all in
// place: the status stays 0.
BOOL WINAPI stopOnControl(DWORD) {
  // The renames take moments; the set is whole before the process ends.
  while (::InterlockedCompareExchange(&stopsHeld, 0, 0) != 0) ::Sleep(10);
  if (::InterlockedCompareExchange(&inPlace, 0, 0) != 0 || titleScreenBegun())
    ::TerminateProcess(::GetCurrentProcess(), 0);
  removeUnfinishedBulletin();
  removeRunLock();
  ::TerminateProcess(::GetCurrentProcess(), kInterrupted);
  return TRUE;
}

}  // namespace

StopsHeld::StopsHeld() { ::InterlockedExchange(&stopsHeld, 1); }

StopsHeld::~StopsHeld() { ::InterlockedExchange(&stopsHeld, 0); }

void bulletinsInPlace() noexcept { ::InterlockedExchange(&inPlace, 1); }

// The control handler waits on its own thread instead: nothing is held back.
bool stopHeldBack() noexcept { return false; }

void prepareProcess() { ::SetConsoleCtrlHandler(stopOnControl, TRUE); }

void endForLackOf(int number, Operation operation, const char* why) noexcept {
  removeUnfinishedBulletin();
  removeRunLock();
  char line[kRuntimeErrorLineRoom];
  const int length = formatRuntimeErrorLine(line, number, Subject::kConsole, operation, "\r\n");
  DWORD written = 0;
  if (length > 0)
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), line, static_cast<DWORD>(length), &written,
                nullptr);
  ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), why, static_cast<DWORD>(std::strlen(why)), &written,
              nullptr);
  ::ExitProcess(static_cast<UINT>(number));
}

// The linker sets the stack's size, and it is far more than a run needs.
std::size_t stackLimit() { return 0; }

bool takesVersionOption() { return true; }

// The manual comes in the zip as a document, not as a command's page.
const char* usageReference() { return ""; }

}  // namespace quorl
