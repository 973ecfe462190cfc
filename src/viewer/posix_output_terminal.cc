/*
 * Asks the system whether standard output is a terminal and how wide it is; columns stays 0 when
 * it is not one or the size query fails.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "viewer/output_terminal.h"

namespace quorl {

OutputTerminal standardOutputTerminal() {
  OutputTerminal terminal;
  terminal.isTerminal = ::isatty(STDOUT_FILENO) == 1;
  winsize size{};
  if (terminal.isTerminal && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0)
    terminal.columns = size.ws_col;
  return terminal;
}

}  // namespace quorl
