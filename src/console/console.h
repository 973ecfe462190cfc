// The colour text console the run-control code draws on: 80 x 25 cells of
// a CP437 character and a PC attribute byte. One class for every platform;
// each supplies its own standard console in a file of its own.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

namespace quorl {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr std::size_t kCellBytes = 2 * kScreenColumns * kScreenRows;

/// 2000 (character, attribute) pairs, row-major from the top-left corner.
using ScreenCells = std::array<unsigned char, kCellBytes>;

/// Colours are the 16 PC colours; an attribute has the foreground in bits
/// 0-3, the background in bits 4-6 and blink in bit 7.
///
/// The first call that fails is kept, and every call after it does nothing,
/// so that a screen is drawn as plain steps; whoever draws one asks
/// takeFailure() at its end, after which the console tries again.
class Console {
 public:
  /// kScreen: colours, cursor moves and cells are drawn. kPlain: only the
  /// texts and line ends are written, and pauses return at once (nobody is
  /// watching a file or a pipe).
  enum class Mode { kScreen, kPlain };

  struct Failure {
    enum class Step { kWrite, kPause };
    Step step;
    int error;  ///< the platform's error code; 0 when nothing was written
  };

  explicit Console(Mode mode) : mode_(mode) {}
  virtual ~Console() = default;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  Mode mode() const { return mode_; }

  /// New attribute = old attribute AND 0x70, OR colour.
  void setTextColour(int colour) {
    if (!failure_) failure_ = doSetTextColour(colour);
  }
  /// Spaces in the current attribute everywhere; cursor to column 1, row 1.
  void clearScreen() {
    if (!failure_) failure_ = doClearScreen();
  }
  /// Columns 1-80, rows 1-25.
  void moveCursor(int column, int row) {
    if (!failure_) failure_ = doMoveCursor(column, row);
  }
  /// CP437 bytes in the current attribute; wraps after column 80 and
  /// scrolls past row 25.
  void writeText(std::string_view bytes) {
    if (!failure_) failure_ = doWriteText(bytes);
  }
  void writeLineEnd() {
    if (!failure_) failure_ = doWriteLineEnd();
  }
  /// Replaces every cell; leaves cursor and attribute as they are.
  void showCells(const ScreenCells& cells) {
    if (!failure_) failure_ = doShowCells(cells);
  }
  void pause(int milliseconds) {
    if (!failure_) failure_ = doPause(milliseconds);
  }
  /// Leaves the console fit for the shell: its own colours again, and a
  /// line end if the cursor is not at the start of a line.
  void finish() {
    if (!failure_) failure_ = doFinish();
  }

  /// The first failure since the last call, if any; the console draws again.
  [[nodiscard]] std::optional<Failure> takeFailure() {
    std::optional<Failure> failure = failure_;
    failure_.reset();
    return failure;
  }

 protected:
  using Result = std::optional<Failure>;
  [[nodiscard]] virtual Result doSetTextColour(int colour) = 0;
  [[nodiscard]] virtual Result doClearScreen() = 0;
  [[nodiscard]] virtual Result doMoveCursor(int column, int row) = 0;
  [[nodiscard]] virtual Result doWriteText(std::string_view bytes) = 0;
  [[nodiscard]] virtual Result doWriteLineEnd() = 0;
  [[nodiscard]] virtual Result doShowCells(const ScreenCells& cells) = 0;
  [[nodiscard]] virtual Result doPause(int milliseconds) = 0;
  [[nodiscard]] virtual Result doFinish() { return std::nullopt; }

 private:
  Mode mode_;
  std::optional<Failure> failure_;
};

/// The platform's console on standard output: a screen when it is a
/// terminal (or a Windows console), plain UTF-8 text with CR LF line ends
/// when it is a file or a pipe.
std::unique_ptr<Console> standardConsole();

}  // namespace quorl
