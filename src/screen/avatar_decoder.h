// Draws Avatar level 0 bytes onto a cell grid, written from the Avatar/0
// codes themselves, independently of the bulletin writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/screen_decoder.h"

namespace quorl {

using AvatarScreen = DecodedScreen;

/// Understands 0x0C (clear in the current attribute, home), 0x16 0x01 a
/// (attribute a), 0x19 c n (c drawn n times; c and n are never codes), CR
/// and LF; the line wraps at the right edge. 0x16 followed by anything but
/// 0x01 is skipped with that byte. Every other byte, 0x01 included, is a
/// glyph.
class AvatarDecoder final : public ScreenDecoder {
 public:
  void feed(std::string_view bytes) override;
  void finish() override;
  const AvatarScreen& screen() const override { return screen_; }

 private:
  // Where in a code the last byte left off.
  enum class State { kText, kCommand, kAttribute, kRepeatGlyph, kRepeatCount };

  void take(char byte);

  AvatarScreen screen_;
  std::uint8_t attribute_ = 0x07;
  State state_ = State::kText;
  std::string code_;  // the open code's bytes so far
};

/// The whole input at once.
AvatarScreen decodeAvatar(std::string_view bytes);

}  // namespace quorl
