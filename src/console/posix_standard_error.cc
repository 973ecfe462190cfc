#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "console/standard_error.h"

namespace quorl {

void writeStandardError(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

std::optional<int> writeStandardOutputLine(std::string_view line) {
  const std::string bytes = std::string(line) + '\n';
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(1, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return 0;
    done += static_cast<std::size_t>(written);
  }
  return std::nullopt;
}

}  // namespace quorl
