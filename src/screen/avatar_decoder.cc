/*
 * Draws bytes on the grid through a state machine that remembers where in a code it stands, so a
 * code may be split between feeds. The open code's bytes are gathered both to report it and to
 * find the glyph to repeat. Call finish() after the last feed to have an unfinished code counted.
 */
#include "screen/avatar_decoder.h"

namespace quorl {

AvatarScreen decodeAvatar(std::string_view bytes) {
  AvatarDecoder decoder;
  decoder.feed(bytes);
  decoder.finish();
  return decoder.screen();
}

void AvatarDecoder::feed(std::string_view bytes) {
  for (char byte : bytes) take(byte);
}

void AvatarDecoder::finish() {
  if (state_ != State::kText) screen_.unknown.add(code_);
  state_ = State::kText;
}

void AvatarDecoder::take(char byte) {
  CellGrid& grid = screen_.grid;
  // Appended before the switch, so a report includes the byte that broke the code, and code_[1] is
  // the glyph once the count arrives.
  if (state_ != State::kText) code_ += byte;
  switch (state_) {
    case State::kText:
      switch (byte) {
        case '\x0C': grid.clear(attribute_); break;
        case '\r': grid.carriageReturn(); break;
        case '\n': grid.lineFeed(); break;
        case '\x16':
          state_ = State::kCommand;
          code_.assign(1, byte);
          break;
        case '\x19':
          state_ = State::kRepeatGlyph;
          code_.assign(1, byte);
          break;
        default: grid.draw(byte, attribute_);
      }
      return;
    case State::kCommand:
      if (byte == '\x01') {
        state_ = State::kAttribute;
      } else {
        screen_.unknown.add(code_);
        state_ = State::kText;
      }
      return;
    case State::kAttribute:
      attribute_ = static_cast<std::uint8_t>(byte);
      state_ = State::kText;
      return;
    case State::kRepeatGlyph: state_ = State::kRepeatCount; return;
    case State::kRepeatCount: {
      char glyph = code_[1];
      auto count = static_cast<unsigned char>(byte);
      // The unsigned count gives 0 to 255 draws; 0 draws nothing.
      for (unsigned i = 0; i < count; ++i) grid.draw(glyph, attribute_);
      state_ = State::kText;
      return;
    }
  }
}

}  // namespace quorl
