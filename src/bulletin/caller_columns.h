// The seven columns of a caller line, as a table: the field of the record
// each shows, how many of its characters, and the width it fills. Every
// format shows them in this order, each with its own bars and colours
// around them (the layouts in the *_bulletin.cc files). caller_line.h writes
// the columns straight from the record's bytes, for speed, and takes its
// widths from here; the tests hold it to this table for any record bytes.
#pragma once

#include <cstddef>

#include "callerlog/caller_record.h"

namespace quorl {

/// One column: the first `kept` characters of its field's text, then
/// spaces up to `paddedTo` (none when the text is as wide or wider). A
/// number's text is its base-10 form, "-" first if negative; a text the
/// caller typed shows each control byte (0x00-0x1F, 0x7F) as "?", so that no
/// caller can drive another caller's terminal.
struct CallerColumn {
  enum class Kind { kNumber, kText };
  Kind kind;
  std::size_t field;  // where the field lies in the record
  std::size_t room;   // its bytes in the record after a text's length byte
  std::size_t kept;
  std::size_t paddedTo;
};

namespace caller_column {
using enum CallerColumn::Kind;
// clang-format off
//                                 kind     field             room                  kept  padded to
inline constexpr CallerColumn kName     {kText,   field::kName,     field::kNameRoom,     22,   22};
inline constexpr CallerColumn kNode     {kNumber, field::kNode,     1,                     3,    0};
inline constexpr CallerColumn kSpeed    {kNumber, field::kSpeed,    2,                     5,    5};
inline constexpr CallerColumn kLogOn    {kText,   field::kLogOn,    field::kLogOnRoom,     5,    5};
inline constexpr CallerColumn kLogOff   {kText,   field::kLogOff,   field::kLogOffRoom,    5,    0};
inline constexpr CallerColumn kTimes    {kNumber, field::kTimes,    4,                     3,    4};
inline constexpr CallerColumn kLocation {kText,   field::kLocation, field::kLocationRoom, 19,    0};
// clang-format on

/// The most bytes a column can take on a line.
constexpr std::size_t widest(const CallerColumn& c) {
  return c.kept > c.paddedTo ? c.kept : c.paddedTo;
}
}  // namespace caller_column

}  // namespace quorl
