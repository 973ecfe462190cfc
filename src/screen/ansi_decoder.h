// Draws ANSI bytes onto a cell grid the way ANSI.SYS and BBS terminals do.
// Written from the terminal's behaviour, independently of the bulletin
// writers, so a writer's bytes can be checked by what they draw.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "screen/screen_decoder.h"

namespace quorl {

struct AnsiScreen : DecodedScreen {
  /// The bytes asked for line wrap (ESC[?7h); the grid always wraps, as
  /// ANSI.SYS does by default.
  bool askedForWrap = false;
  int savedRow = 0;  ///< 0 until ESC[s saves a position
  int savedColumn = 0;
};

/// Understands CR, LF, ESC[ row;col H (missing or 0 parameters are 1),
/// ESC[n C (stops at column 80), ESC[2J (clears in the current attribute
/// and homes), ESC[s, ESC[?7h, and ESC[...m with 0, 1, 30-37, 40-47; bold
/// is the bright foreground (attribute bit 3). Every other byte, 0x01
/// included, is a glyph. A sequence's parameters are its digits and
/// semicolons; the byte after them ends it. Numbers stop growing at 65535
/// and only the first 16 parameters count, as on real terminals.
class AnsiDecoder final : public ScreenDecoder {
 public:
  void feed(std::string_view bytes) override;
  void finish() override;
  const AnsiScreen& screen() const override { return screen_; }

 private:
  enum class State { kText, kEscape, kSequenceStart, kParameters };
  static constexpr std::size_t kMaxParameters = 16;

  struct Pen {
    std::uint8_t foreground = 7;
    std::uint8_t background = 0;
    bool bold = false;

    std::uint8_t attribute() const {
      return static_cast<std::uint8_t>(foreground | (bold ? 0x08 : 0) | (background << 4));
    }
  };

  void take(char byte);
  void startSequence();
  void endSequence(char final);
  int parameterOr(std::size_t i, int fallback) const;

  AnsiScreen screen_;
  Pen pen_;
  State state_ = State::kText;
  // The sequence being read: its first bytes (to report it) and its values,
  // -1 for an empty parameter.
  std::string sequence_;
  bool private_ = false;
  std::array<int, kMaxParameters> values_{};
  std::size_t valueCount_ = 0;
  int value_ = -1;
};

/// The whole input at once.
AnsiScreen decodeAnsi(std::string_view bytes);

}  // namespace quorl
