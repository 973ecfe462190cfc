// vsnprintf for the DOS build, whose C library is the program's own: the
// conversions the program's formats use. Plain C++, so that the host's
// tests exercise it too.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace quorl {

/// As vsnprintf: %d %u %x %X %s %c %% with a '0' flag and a width. Writes
/// at most `room` bytes, the last a zero, and gives the length the whole
/// text has; -1 for a conversion it does not know, with nothing written.
int formatText(char* out, std::size_t room, const char* format, va_list arguments);

}  // namespace quorl
