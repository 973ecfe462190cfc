// Builds caller records field by field, so a test shows which byte it sets.
// Header-only: the sample-log tool uses it too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "caller_record_copy.h"
#include "callerlog/caller_record.h"

namespace quorl::testing {

/// One record under construction. Strings longer than their room are cut;
/// lengthByte() then sets a raw length byte to test lengths past the room.
class RecordBytes {
 public:
  RecordBytes() = default;

  RecordBytes& node(std::uint8_t value) {
    record_.bytes[field::kNode] = value;
    return *this;
  }
  RecordBytes& name(std::string_view text) { return put(field::kName, field::kNameRoom, text); }
  RecordBytes& location(std::string_view text) {
    return put(field::kLocation, field::kLocationRoom, text);
  }
  RecordBytes& speed(std::uint16_t value) {
    record_.bytes[field::kSpeed] = static_cast<unsigned char>(value & 0xFF);
    record_.bytes[field::kSpeed + 1] = static_cast<unsigned char>(value >> 8);
    return *this;
  }
  RecordBytes& times(std::int32_t value) {
    auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
      record_.bytes[field::kTimes + i] = static_cast<unsigned char>(bits >> (8 * i));
    return *this;
  }
  RecordBytes& logOn(std::string_view text) { return put(field::kLogOn, field::kLogOnRoom, text); }
  RecordBytes& logOff(std::string_view text) {
    return put(field::kLogOff, field::kLogOffRoom, text);
  }
  /// Overwrites the raw byte at an offset (a length byte, a fill byte...).
  RecordBytes& raw(std::size_t offset, unsigned char value) {
    record_.bytes[offset] = value;
    return *this;
  }

  const CallerRecord& record() const { return record_; }
  std::string bytes() const {
    return std::string(reinterpret_cast<const char*>(record_.bytes.data()), kRecordSize);
  }

 private:
  RecordBytes& put(std::size_t offset, std::size_t room, std::string_view text) {
    if (text.size() > room) text = text.substr(0, room);
    record_.bytes[offset] = static_cast<unsigned char>(text.size());
    for (std::size_t i = 0; i < room; ++i)
      record_.bytes[offset + 1 + i] = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
    return *this;
  }

  CallerRecord record_;
};

/// Caller i of a made-up evening: node, name, location and count differ from
/// the neighbours', and every fifth call (i = 0, 5, 10, ...) has speed 0.
inline RecordBytes numberedCaller(int i) {
  return RecordBytes()
      .node(static_cast<std::uint8_t>(1 + i % 200))
      .name("Caller " + std::to_string(i))
      .location("Town " + std::to_string(i % 17))
      .speed(static_cast<std::uint16_t>(i % 5 == 0 ? 0 : 2400))
      .times(i)
      .logOn("10:00")
      .logOff("10:05");
}

/// The log of callers 0 to count - 1.
inline std::string numberedCallerLog(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += numberedCaller(i).bytes();
  return bytes;
}

}  // namespace quorl::testing
