#include "runtime/format.h"

#include <cstdint>

namespace quorl {

int formatText(char* out, std::size_t room, const char* format, va_list arguments) {
  std::size_t n = 0;
  auto put = [&](char c) {
    if (n + 1 < room) out[n] = c;
    ++n;
  };
  for (const char* f = format; *f != '\0'; ++f) {
    if (*f != '%') {
      put(*f);
      continue;
    }
    ++f;
    char fill = ' ';
    if (*f == '0') fill = '0', ++f;
    int width = 0;
    while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
    char digits[12];
    int count = 0;
    bool negative = false;
    switch (*f) {
      case 'd':
      case 'u':
      case 'x':
      case 'X': {
        std::uint32_t value;
        if (*f == 'd') {
          int v = va_arg(arguments, int);
          negative = v < 0;
          value = negative ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
        } else {
          value = va_arg(arguments, unsigned);
        }
        const unsigned base = (*f == 'x' || *f == 'X') ? 16 : 10;
        const char* glyphs = *f == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
        do {
          digits[count++] = glyphs[value % base];
          value /= base;
        } while (value != 0);
        if (negative) width--;
        if (negative && fill == '0') put('-');
        for (int i = count; i < width; ++i) put(fill);
        if (negative && fill != '0') put('-');
        while (count > 0) put(digits[--count]);
        break;
      }
      case 's': {
        const char* s = va_arg(arguments, const char*);
        int length = 0;
        while (s[length] != '\0') ++length;
        for (int i = length; i < width; ++i) put(' ');
        while (*s != '\0') put(*s++);
        break;
      }
      case 'c': put(static_cast<char>(va_arg(arguments, int))); break;
      case '%': put('%'); break;
      default:
        if (room > 0) out[0] = '\0';
        return -1;
    }
  }
  if (room > 0) out[n < room ? n : room - 1] = '\0';
  return static_cast<int>(n);
}

}  // namespace quorl
