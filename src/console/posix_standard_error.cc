/*
 * Passes the bytes to stderr unconverted; a short write goes unnoticed.
 */
#include <cstdio>

#include "console/standard_error.h"

namespace quorl {

void writeStandardError(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace quorl
