// The tests' own definition of a caller line, for every format: the seven
// column texts made with the text operations, framed as each format's table
// has it. Written apart from the writers, so the two must agree by what they
// do, not by sharing code. Header-only, so the fuzzer builds it too.
#pragma once

#include <string>
#include <string_view>

#include "caller_record_copy.h"
#include "callerlog/caller_record.h"
#include "support/text_operations.h"

namespace quorl::testing {

struct ColumnTexts {
  std::string name, node, speed, logOn, logOff, times, location;
};

/// A caller-typed field as shown: control bytes (0x00-0x1F, 0x7F) become "?".
inline ByteText shownText(std::string_view field) {
  ByteText text(field);
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) text[i] = '?';
  }
  return text;
}

inline ColumnTexts referenceColumns(const CallerRecord& record) {
  auto s = [](const ByteText& text) { return std::string(text.view()); };
  return {
      s(PadRight(Left(shownText(record.name()), 22), 22)),
      s(Decimal(record.node())),
      s(PadRight(Decimal(record.speed()), 5)),
      s(PadRight(shownText(record.logOn()), 5)),
      s(shownText(record.logOff())),
      s(PadRight(Left(Decimal(record.times()), 3), 4)),
      s(Left(shownText(record.location()), 19)),
  };
}

inline std::string referenceTextLine(const ColumnTexts& c) {
  const std::string bar = " \xBA ";
  return c.name + bar + c.node + bar + c.speed + bar + c.logOn + bar + c.logOff + bar + c.times +
         "\xBA " + c.location + "\r\n";
}

inline std::string referenceAnsiLine(const ColumnTexts& c) {
  auto esc = [](std::string_view text) { return "\x1B" + std::string(text); };
  const std::string bar = esc("[0;34m") + "\xBA ";
  return esc("[1m") + c.name + esc("[0;34m") + " \xBA " + esc("[0;36m") + c.node + " " + bar +
         esc("[0;0m") + c.speed + " " + bar + esc("[0;35m") + c.logOn + " " + bar + esc("[0;35m") +
         c.logOff + " " + bar + esc("[0;36m") + c.times + bar + esc("[1;36m") + c.location +
         esc("[37m") + "\r\n";
}

inline std::string referenceAvatarLine(const ColumnTexts& c) {
  auto attr = [](char a) { return std::string("\x16\x01") + a; };
  const std::string bar = attr('\x01') + "\xBA ";
  return attr('\x0F') + c.name + " " + bar + attr('\x03') + c.node + " " + bar + attr('\x07') +
         c.speed + " " + bar + attr('\x05') + c.logOn + " " + bar + attr('\x05') + c.logOff + " " +
         bar + attr('\x03') + c.times + bar + attr('\x0B') + c.location + "\r\n";
}

}  // namespace quorl::testing
