#include "driver/process.h"

#include <csignal>

#include "bulletin/bulletin_file.h"
#include "console/terminal_console.h"
#include "driver/diagnostics.h"
#include "driver/run.h"
#include "driver/runtime_error.h"
#include "io/io_failure.h"

namespace quorl {
namespace {

// A scheduler's timeout or a sysop's Ctrl-C must not leave a hidden
// temporary bulletin behind; the signal then ends the process as usual.
extern "C" void stopOnSignal(int signal) {
  removeUnfinishedBulletin();
  restoreTerminalModes();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

void prepareProcess() {
  // A closed pipe and a file-size limit must show up as failed writes, not
  // kill the program silently.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(signal, stopOnSignal);
}

int runOnStandardConsole(std::span<const std::string> arguments, FileSystem& fs,
                         Diagnostics& diagnostics) {
  TerminalConsole console(1);
  int status = runProgram(arguments, console, fs, diagnostics);
  try {
    console.finish();
  } catch (const IoFailure& failure) {
    if (status == kStatusSuccess) {
      status = runtimeErrorNumber(failure);
      diagnostics.report(ioFailureDiagnostic(failure));
    }
  }
  return status;
}

}  // namespace quorl
