// The DOS entry: DOS hands a program its arguments as one command tail at
// PSP:80h (which the runtime copies into the data segment), a length byte and at most 126
// characters, ended by CR. They are split at spaces and tabs, as the other builds' shells split
// them.
#include <memory>

#include "console/console.h"
#include "console/usage_screen.h"
#include "driver/dos_process.h"
#include "driver/process.h"
#include "driver/run.h"
#include "io/file_system.h"
#include "runtime/dos_runtime.h"

extern "C" unsigned char __psp[];

namespace {

constexpr unsigned kTailRoom = 126;

// A full tail may be one that DOS cut: its last argument cannot be trusted,
// so the run takes it as a wrong argument: the usage screen and status.
int refuseCutTail() {
  quorl::prepareProcess();
  std::unique_ptr<quorl::Console> console = quorl::standardConsole();
  quorl::showUsageScreen(*console);
  console->finish();
  static_cast<void>(console->takeFailure());  // the status tells already
  constexpr char kDiagnostic[] =
      "quorl: the arguments do not fit the 126 characters DOS passes on\r\n";
  quorl::writeToHandle(2, kDiagnostic, sizeof kDiagnostic - 1);
  return quorl::kStatusUsage;
}

}  // namespace

int main() {
  const unsigned length = __psp[0x80];
  int status;
  if (length >= kTailRoom) {
    status = refuseCutTail();
  } else {
    // The words in place: the tail copied, each word ended by a zero.
    static char tail[kTailRoom + 1];
    static char program[] = "QUORL";
    static char* words[kTailRoom / 2 + 2] = {program};
    int count = 1;
    bool inWord = false;
    for (unsigned i = 0; i < length; ++i) {
      const char c = static_cast<char>(__psp[0x81 + i]);
      if (c == '\r') break;
      if (c == ' ' || c == '\t') {
        inWord = false;
        continue;
      }
      tail[i] = c;
      if (!inWord) words[count++] = &tail[i];
      inWord = true;
    }
    status = quorl::runProcess(count, words, quorl::platformFileSystem());
  }
  quorl::putBreakBack();
  return status;
}
