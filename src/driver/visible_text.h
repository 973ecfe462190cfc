// A file name made safe to show in a terminal: one line, no control that
// could move the cursor, clear the screen or turn the text around.
#pragma once

#include <string>
#include <string_view>

namespace quorl {

/// `bytes` with printable text (ASCII and valid UTF-8) as it is, and every
/// other byte shown as a visible escape, never raw: a C0 control or DEL as
/// `\xHH`, a byte that is not part of valid UTF-8 (a raw C1 control such as
/// 0x9B among them) as `\xHH`, and a C1 control, a bidirectional or
/// line-breaking control written in UTF-8 as `\u` and its four hex digits.
std::string visibleText(std::string_view bytes);

}  // namespace quorl
