#include <cstdint>

#include "console/standard_error.h"
#include "io/dos_calls.h"

namespace quorl {
namespace {

// As far as it goes: nothing is left to report a failure to.
void writeAll(const char* bytes, std::size_t size) {
  while (size > 0) {
    std::uint16_t written = 0;
    if (dos::write(2, bytes, static_cast<std::uint16_t>(size), &written) != 0 || written == 0)
      return;
    bytes += written;
    size -= written;
  }
}

}  // namespace

// Handle 2, which DOS does not redirect: the console, where a line ends in
// CR LF as every DOS text does.
void writeStandardError(std::string_view text) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' || (i > 0 && text[i - 1] == '\r')) continue;
    writeAll(text.data() + start, i - start);
    writeAll("\r\n", 2);
    start = i + 1;
  }
  writeAll(text.data() + start, text.size() - start);
}

std::optional<int> writeStandardOutputLine(std::string_view line) {
  const char kLineEnd[] = "\r\n";
  for (std::string_view bytes : {line, std::string_view(kLineEnd, 2)}) {
    while (!bytes.empty()) {
      std::uint16_t written = 0;
      if (const int error =
              dos::write(1, bytes.data(), static_cast<std::uint16_t>(bytes.size()), &written);
          error != 0)
        return error;
      if (written == 0) return 0;
      bytes.remove_prefix(written);
    }
  }
  return std::nullopt;
}

}  // namespace quorl
