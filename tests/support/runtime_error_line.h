// The line a run ends with after a fatal input/output failure.
#pragma once

#include <cstdio>
#include <string>

namespace quorl::testing {

/// "Runtime error NNN at PPPP:OOOO." and CR LF.
inline std::string runtimeErrorLine(int number, unsigned subject, unsigned operation) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\r\n", number, subject,
                operation);
  return line;
}

}  // namespace quorl::testing
