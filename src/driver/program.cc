#include "driver/program.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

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

// Standard error, written only once the console has finished: failure
// lines A and B end without a line end, and on a terminal that shows both
// streams the diagnostic must start a line of its own.
class StandardError final : public Diagnostics {
 public:
  void report(std::string_view line) override {
    if (held_.empty()) held_.assign(line).push_back('\n');
  }
  void write() {
    if (held_.empty()) return;
    std::fwrite(held_.data(), 1, held_.size(), stderr);
    std::fflush(stderr);
  }

 private:
  std::string held_;
};

}  // namespace

int runProcess(int argc, char** argv, FileSystem& fs) {
  // A closed pipe and a file-size limit must show up as failed writes, not
  // kill the program silently.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(signal, stopOnSignal);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  TerminalConsole console(1);
  StandardError diagnostics;
  int status = runProgram(arguments, console, fs, diagnostics);
  try {
    console.finish();
  } catch (const IoFailure& failure) {
    if (status == kStatusSuccess) {
      status = runtimeErrorNumber(failure);
      diagnostics.report(ioFailureDiagnostic(failure));
    }
  }
  diagnostics.write();
  return status;
}

}  // namespace quorl
