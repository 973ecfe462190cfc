#include <csignal>
#include <string>
#include <vector>

#include "bulletin/bulletin_file.h"
#include "callerlog/file_system.h"
#include "callerlog/io_failure.h"
#include "console/terminal_console.h"
#include "driver/run.h"

namespace {

// A scheduler's timeout or a sysop's Ctrl-C must not leave a hidden
// temporary bulletin behind; the signal then ends the process as usual.
extern "C" void stopOnSignal(int signal) {
  quorl::removeUnfinishedBulletin();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe and a file-size limit must show up as failed writes, not
  // kill the program silently.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(signal, stopOnSignal);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  quorl::TerminalConsole console(1);
  int status = quorl::runProgram(arguments, console, quorl::posixFileSystem());
  try {
    console.finish();
  } catch (const quorl::IoFailure& failure) {
    if (status == quorl::kStatusSuccess)
      status = quorl::runtimeErrorNumber(failure);
  }
  return status;
}
