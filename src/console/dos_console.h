// The console of a real run on DOS: text memory (colour at B800, monochrome
// at B000), which holds the same (character, attribute) cells the program
// draws, on the active page and within the screen's own columns and rows,
// with the cursor moved through the BIOS; or, when standard output is a
// file or NUL or the screen is in a graphics mode, the same plain text with
// CR LF line ends as the other builds write, in CP437 as the screen shows
// it (theirs is UTF-8).
// The program reaches it through standardConsole().
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "console/dos_text_screen.h"

namespace quorl {

class DosConsole final : public Console {
 public:
  /// Chooses the mode once: kScreen if standard output is the console
  /// device (IOCTL 4400h) and the screen the BIOS describes is a text
  /// screen, which then starts at the cursor in the attribute of the cell
  /// under it.
  DosConsole();

 protected:
  Result doSetTextColour(int colour) override;
  Result doClearScreen() override;
  Result doMoveCursor(int column, int row) override;
  Result doWriteText(std::string_view bytes) override;
  Result doWriteLineEnd() override;
  Result doShowCells(const ScreenCells& cells) override;
  /// On the BIOS tick count (18.2 a second: 3000 ms is 55 ticks); the keys
  /// typed meanwhile are taken out of the keyboard buffer and dropped.
  Result doPause(int milliseconds) override;
  /// Leaves the screen fit for the shell: its own attribute again, and on
  /// the screen a line end after a text that left its line open. The cursor
  /// the title picture placed stays where it is, as a DOS program leaves it
  /// (COMMAND.COM starts its prompt on a line of its own). Off the screen,
  /// a line end if the last line is open, as the other builds write.
  Result doFinish() override;

 private:
  explicit DosConsole(const TextScreen& screen);
  void nextLine();
  void placeCursor();
  [[nodiscard]] Result writePlain(std::string_view bytes);

  TextScreen screen_;
  std::uint8_t originalAttribute_ = 0x07;
  std::uint8_t attribute_ = 0x07;
  int column_ = 1;
  int row_ = 1;
  bool lineOpen_ = false;
  bool textOpen_ = false;  ///< text written since the last line end or move
};

}  // namespace quorl
