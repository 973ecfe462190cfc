#include "driver/process.h"

#include <windows.h>

#include <cstring>

#include "bulletin/bulletin_file.h"
#include "bulletin/run_lock.h"
#include "console/title_screen.h"
#include "driver/pass_thread.h"

namespace quorl {
namespace {

// What Windows itself gives a program that Ctrl+C ends
// (STATUS_CONTROL_C_EXIT): a scheduler or batch file sees the run was cut
// short.
constexpr UINT kInterrupted = 0xC000013A;

// Where the run is: whichever of the run and a stop comes first decides
// whether the renames begin (StopsHeld), so a stop never ends the run with
// the interrupted status once they have.
enum : LONG { kRunning, kPlacing, kInPlace, kStopping };
volatile LONG state = kRunning;
// Set by bulletinsInPlace during the hold: the old copies still go before
// the hold ends, and only then may a stop end the run.
volatile LONG placed = 0;
// Set while a stop waits for the hold to end (stopHeldBack).
volatile LONG stopWaiting = 0;
// Set once a stop has come, and never cleared: a hold that ends with the
// set old leaves the run to it, and no other hold begins (another try of
// a set that another program held up).
volatile LONG stopCame = 0;
// The run's own thread, stopped by the handler before it closes the files
// that thread writes (and so are the passes' threads beside it).
HANDLE runThread = nullptr;

// The temporaries' handles closed, each file first marked for removal
// through its own handle: a removed file that a handle still holds open is
// gone only once the handle closes, and the system closes those only after
// the process has ended, when a scheduler may already be looking.
void closeUnfinished() {
  FileHandle handles[8];
  const int count = unfinishedHandles(handles, 8);
  for (int i = 0; i < count; ++i) {
    HANDLE handle = reinterpret_cast<HANDLE>(handles[i]);
    FILE_DISPOSITION_INFO remove{TRUE};
    ::SetFileInformationByHandle(handle, FileDispositionInfo, &remove, sizeof remove);
    ::CloseHandle(handle);
  }
}

// Ctrl+C, Ctrl+Break, closing the window, logging off or shutting down must
// not leave a temporary bulletin or the run lock behind, nor end with a
// status that says all went well. The handler runs on a thread of its own
// while the run goes on; the process ends here, so nothing the run does
// afterwards can be mistaken for success. The removals by name come while
// the run still goes (they take the heap, which the run may hold); then
// the run is stopped, and its handles, which take no heap, are closed
// under it, which removes the files for good. (A temporary it makes in
// the moment between is unlocked once the process is gone, and the next
// run removes it.) Once the renames have begun the stop waits until the
// set is whole again and the old copies are gone, or, between two tries
// of a set another program held up, noted for it to remove (the end of
// StopsHeld); once the bulletins are in place the status stays 0.
BOOL WINAPI stopOnControl(DWORD) {
  ::InterlockedExchange(&stopCame, 1);
  for (;;) {
    const LONG was = ::InterlockedCompareExchange(&state, kStopping, kRunning);
    if (was == kRunning) break;
    if (was == kStopping) ::Sleep(INFINITE);  // another stop is ending the run
    if (was == kInPlace || titleScreenBegun()) ::TerminateProcess(::GetCurrentProcess(), 0);
    ::InterlockedExchange(&stopWaiting, 1);
    ::Sleep(10);  // the renames take moments
  }
  removeUnfinishedBulletin();
  if (runThread != nullptr && ::GetThreadId(runThread) != ::GetCurrentThreadId() &&
      ::SuspendThread(runThread) != static_cast<DWORD>(-1)) {
    // SuspendThread only asks; this waits until the thread has stopped.
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL;
    ::GetThreadContext(runThread, &context);
  }
  // And the passes that run beside it, which write files of their own.
  suspendPassThreads();
  closeUnfinished();
  removeRunLock();
  ::TerminateProcess(::GetCurrentProcess(), kInterrupted);
  return TRUE;
}

}  // namespace

StopsHeld::StopsHeld() {
  // A stop that came first ends the process without the renames.
  if (stopCame != 0 || ::InterlockedCompareExchange(&state, kPlacing, kRunning) == kStopping)
    ::Sleep(INFINITE);
}

// A stop that waited ends the run now: with status 0 where the set is new,
// else as a stop before the renames does, with the old set put back; the
// run waits for it there.
StopsHeld::~StopsHeld() {
  ::InterlockedCompareExchange(&state, placed != 0 ? kInPlace : kRunning, kPlacing);
  ::InterlockedExchange(&stopWaiting, 0);
  if (stopCame != 0 && placed == 0) ::Sleep(INFINITE);
}

void bulletinsInPlace() noexcept {
  ::InterlockedExchange(&placed, 1);
  ::InterlockedCompareExchange(&state, kInPlace, kRunning);
}

// The control handler waits on its own thread while the run goes on.
bool stopHeldBack() noexcept { return stopWaiting != 0; }

void prepareProcess() {
  HANDLE process = ::GetCurrentProcess();
  if (!::DuplicateHandle(process, ::GetCurrentThread(), process, &runThread,
                         THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION,
                         FALSE, 0))
    runThread = nullptr;
  ::SetConsoleCtrlHandler(stopOnControl, TRUE);
}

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
