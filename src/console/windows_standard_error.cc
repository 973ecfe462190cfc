#include <windows.h>

#include <cstdio>
#include <string>

#include "console/standard_error.h"

namespace quorl {

void writeStandardError(std::string_view text) {
  if (text.empty()) return;
  HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  // A console shows bytes in its own code page, which is not UTF-8: the
  // text goes as UTF-16 instead, as the console's own characters.
  DWORD mode = 0;
  if (::GetConsoleMode(error, &mode)) {
    int size = static_cast<int>(text.size());
    int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    // The console wants CR LF; the diagnostic ends in LF alone.
    std::wstring lines;
    for (wchar_t c : wide) {
      if (c == L'\n') lines.push_back(L'\r');
      lines.push_back(c);
    }
    DWORD done = 0;
    while (done < lines.size()) {
      DWORD written = 0;
      if (!::WriteConsoleW(error, lines.data() + done, static_cast<DWORD>(lines.size() - done),
                           &written, nullptr) ||
          written == 0)
        return;
      done += written;
    }
    return;
  }
  // A file or a pipe gets the UTF-8 itself, with CR LF as ever.
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// A console takes the ASCII line as it is; a file or a pipe gets the CR LF
// every other line of the program ends in.
std::optional<int> writeStandardOutputLine(std::string_view line) {
  const std::string bytes = std::string(line) + "\r\n";
  HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    if (!::WriteFile(output, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written,
                     nullptr))
      return static_cast<int>(::GetLastError());
    if (written == 0) return 0;
    done += written;
  }
  return std::nullopt;
}

}  // namespace quorl
