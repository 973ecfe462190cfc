/*
 * Runs the viewer on the process's arguments and standard streams and returns its exit status.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "viewer/output_terminal.h"
#include "viewer/view.h"

int main(int argc, char** argv) {
  // With argc 0 the range is empty rather than starting past argv's end.
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return quorl::runViewer(arguments, quorl::standardOutputTerminal(), stdout, stderr);
}
