#include "driver/process.h"

#include <windows.h>

#include "bulletin/bulletin_file.h"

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

}  // namespace quorl
