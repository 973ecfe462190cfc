// UTF-8 inside the program, UTF-16 at the Windows API: the conversions,
// for the Windows side of the seams only.
#pragma once

#include <string>

namespace quorl {

/// The UTF-16 form of a UTF-8 path; invalid bytes become U+FFFD, so such a
/// path names no file rather than another file. A path too long for the
/// calls' old limit (MAX_PATH) comes whole, with "\\?\" before it, so it
/// works on any Windows.
std::wstring widePath(const std::string& utf8);

/// The UTF-8 form of UTF-16 text, such as a command-line argument.
std::string utf8Text(const wchar_t* utf16);

}  // namespace quorl
