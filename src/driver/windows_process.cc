#include "driver/process.h"

#include <windows.h>

#include "bulletin/bulletin_file.h"
#include "console/windows_console.h"
#include "driver/diagnostics.h"
#include "driver/run.h"

namespace quorl {
namespace {

// Ctrl+C, Ctrl+Break, closing the window, logging off or shutting down must
// not leave a temporary bulletin behind. The handler runs on a thread of its
// own; returning FALSE lets Windows end the process as it would have.
BOOL WINAPI stopOnControl(DWORD) {
  removeUnfinishedBulletin();
  return FALSE;
}

}  // namespace

void prepareProcess() { ::SetConsoleCtrlHandler(stopOnControl, TRUE); }

int runOnStandardConsole(std::span<const std::string> arguments, FileSystem& fs,
                         Diagnostics& diagnostics) {
  WindowsConsole console(::GetStdHandle(STD_OUTPUT_HANDLE));
  return runThenFinish(arguments, console, fs, diagnostics, [&] { console.finish(); });
}

}  // namespace quorl
