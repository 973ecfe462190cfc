// One call in the caller log: a fixed 118-byte record, decoded field by field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorl {

inline constexpr std::size_t kRecordSize = 118;

/// Byte offsets and rooms of the record's fields. A string field is a length
/// byte followed by its room of text bytes.
namespace field {
inline constexpr std::size_t kNode = 0;
inline constexpr std::size_t kName = 1;
inline constexpr std::size_t kNameRoom = 35;
inline constexpr std::size_t kLocation = 73;
inline constexpr std::size_t kLocationRoom = 25;
inline constexpr std::size_t kSpeed = 99;
inline constexpr std::size_t kTimes = 101;
inline constexpr std::size_t kLogOn = 105;
inline constexpr std::size_t kLogOnRoom = 5;
inline constexpr std::size_t kLogOff = 111;
inline constexpr std::size_t kLogOffRoom = 5;
}  // namespace field

/// The 118 bytes of one record where they lie, in the reader's block or in
/// a copy. The accessors decode little-endian numbers byte by byte, so
/// neither the host's byte order nor alignment matters.
class CallerRecordView {
 public:
  explicit CallerRecordView(const unsigned char* bytes) : bytes_(bytes) {}

  const unsigned char* bytes() const { return bytes_; }
  std::uint8_t node() const { return bytes_[field::kNode]; }
  std::uint16_t speed() const {
    return static_cast<std::uint16_t>(bytes_[field::kSpeed] | (bytes_[field::kSpeed + 1] << 8));
  }
  // Written out byte by byte, which the compiler makes a single load.
  std::int32_t times() const {
    const unsigned char* b = bytes_ + field::kTimes;
    return static_cast<std::int32_t>(std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 |
                                     std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24);
  }
  /// The length of a string field's text: its length byte, but never more
  /// than its room.
  std::size_t textLength(std::size_t offset, std::size_t room) const {
    std::size_t length = bytes_[offset];
    return length > room ? room : length;
  }
  /// The text of a string field; a length byte larger than the room reads
  /// the whole room and never past it.
  std::string_view name() const { return text(field::kName, field::kNameRoom); }
  std::string_view location() const { return text(field::kLocation, field::kLocationRoom); }
  std::string_view logOn() const { return text(field::kLogOn, field::kLogOnRoom); }
  std::string_view logOff() const { return text(field::kLogOff, field::kLogOffRoom); }

 private:
  std::string_view text(std::size_t offset, std::size_t room) const {
    return {reinterpret_cast<const char*>(bytes_ + offset + 1), textLength(offset, room)};
  }

  const unsigned char* bytes_;
};

}  // namespace quorl
