#include <csignal>
#include <string>
#include <vector>

#include "callerlog/file_system.h"
#include "callerlog/io_failure.h"
#include "console/terminal_console.h"
#include "driver/run.h"

int main(int argc, char** argv) {
  // A closed pipe must show up as a failed write, not kill us silently.
  std::signal(SIGPIPE, SIG_IGN);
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
