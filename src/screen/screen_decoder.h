// The screen area: what a BBS terminal of 80 columns draws from a
// bulletin's bytes. It offers the cell grid (cell_grid.h), a decoder for
// each bulletin format (ANSI, Avatar/0 and plain CP437 text) behind one
// interface, the CP437 glyphs as Unicode (cp437.h) and the PC colours as
// ANSI colour numbers (pc_colours.h).
//
// A decoder takes its input in pieces of any size, so a file never has to
// be held whole; any bytes at all are drawn as far as they make sense, in
// time and memory bounded by the input's length and the grid's rows.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "screen/cell_grid.h"

namespace quorl {

/// Codes a decoder does not know, or one cut short by the end of the
/// input. All are counted; the first few are kept, each cut to a few bytes.
class UnknownCodes {
 public:
  static constexpr std::size_t kKept = 16;
  static constexpr std::size_t kKeptLength = 32;

  void add(std::string_view code);
  std::size_t count() const { return count_; }
  bool empty() const { return count_ == 0; }
  const std::vector<std::string>& kept() const { return kept_; }
  const std::string& front() const { return kept_.front(); }

 private:
  std::vector<std::string> kept_;
  std::size_t count_ = 0;
};

/// What a decoder has drawn so far.
struct DecodedScreen {
  CellGrid grid;
  UnknownCodes unknown;
};

class ScreenDecoder {
 public:
  virtual ~ScreenDecoder() = default;
  /// The next bytes of the input; a code may be split across calls.
  virtual void feed(std::string_view bytes) = 0;
  /// The end of the input: a code left open is counted as unknown.
  virtual void finish() = 0;
  virtual const DecodedScreen& screen() const = 0;
};

enum class ScreenFormat { kAnsi, kAvatar, kText };

std::unique_ptr<ScreenDecoder> makeScreenDecoder(ScreenFormat format);

/// Plain CP437 text: CR and LF move the cursor and every other byte is a
/// glyph. A line wraps when its 81st character comes, so each line of up to
/// 80 characters ended by CR LF is one row.
class TextDecoder final : public ScreenDecoder {
 public:
  TextDecoder() { screen_.grid.wrapOnNextCharacter(); }
  void feed(std::string_view bytes) override;
  void finish() override {}
  const DecodedScreen& screen() const override { return screen_; }

 private:
  DecodedScreen screen_;
};

}  // namespace quorl
