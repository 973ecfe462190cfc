// What the viewer needs to know about its standard output, asked of the
// system in one place per platform.
#pragma once

namespace quorl {

struct OutputTerminal {
  bool isTerminal = false;
  int columns = 0;  ///< 0 when the terminal does not say
};

OutputTerminal standardOutputTerminal();

}  // namespace quorl
