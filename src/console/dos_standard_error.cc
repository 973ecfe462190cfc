#include <cstddef>

#include "console/standard_error.h"
#include "driver/dos_runtime.h"

namespace quorl {

// Handle 2, which DOS does not redirect: the console, where a line ends in
// CR LF as every DOS text does.
void writeStandardError(std::string_view text) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' || (i > 0 && text[i - 1] == '\r')) continue;
    writeToHandle(2, text.data() + start, i - start);
    writeToHandle(2, "\r\n", 2);
    start = i + 1;
  }
  writeToHandle(2, text.data() + start, text.size() - start);
}

}  // namespace quorl
