// The console of a real run on DOS: colour text memory at B800:0000, which
// holds the same (character, attribute) cells the program draws, with the
// cursor moved through the BIOS; or, when standard output is a file or NUL,
// the same plain UTF-8 text with CR LF line ends as the other builds write.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"

namespace quorl {

class DosConsole final : public Console {
 public:
  /// kScreen: cells, colours, the cursor and the pause on the screen.
  /// kPlain: only the texts and line ends; pauses return at once.
  enum class Mode { kScreen, kPlain };

  /// Chooses the mode once: kScreen if standard output is the console
  /// device (IOCTL 4400h), which then starts at the cursor in the
  /// attribute of the cell under it.
  DosConsole();
  DosConsole(const DosConsole&) = delete;
  DosConsole& operator=(const DosConsole&) = delete;

  void setTextColour(int colour) override;
  void clearScreen() override;
  void moveCursor(int column, int row) override;
  void writeText(std::string_view bytes) override;
  void writeLineEnd() override;
  void showCells(const ScreenCells& cells) override;
  /// On the BIOS tick count (18.2 a second: 3000 ms is 55 ticks); the keys
  /// typed meanwhile are taken out of the keyboard buffer and dropped.
  void pause(int milliseconds) override;

  /// Leaves the screen fit for the shell: its own attribute again, and on
  /// the screen a line end after a text that left its line open. The cursor
  /// the title picture placed stays where it is, as a DOS program leaves it
  /// (COMMAND.COM starts its prompt on a line of its own). Off the screen,
  /// a line end if the last line is open, as the other builds write.
  void finish();

  Mode mode() const { return mode_; }
  /// The DOS error of the first write to standard output that failed (0
  /// for a short write), or -1 while none has.
  int writeError() const { return writeError_; }

 private:
  void nextLine();
  void placeCursor();
  void writePlain(std::string_view bytes);

  Mode mode_;
  std::uint8_t originalAttribute_ = 0x07;
  std::uint8_t attribute_ = 0x07;
  int column_ = 1;
  int row_ = 1;
  bool lineOpen_ = false;
  bool textOpen_ = false;  ///< text written since the last line end or move
  int writeError_ = -1;
};

}  // namespace quorl
