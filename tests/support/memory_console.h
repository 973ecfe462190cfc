// The in-memory 80 x 25 console the tests draw on: cells of a CP437 byte and
// an attribute, a cursor, the current attribute, and the pauses asked for
// (recorded, never slept).
#pragma once

#include <string>
#include <vector>

#include "console/console.h"

namespace quorl::testing {

class MemoryConsole : public Console {
 public:
  /// Starts as a PC screen does: blank cells in `attribute`, cursor at 1,1.
  explicit MemoryConsole(unsigned char attribute = 0x07);

  /// The 80 characters of a row (1-25), as CP437 bytes.
  std::string rowText(int row) const;
  /// Row text without trailing spaces.
  std::string trimmedRowText(int row) const;
  unsigned char characterAt(int column, int row) const;
  unsigned char attributeAt(int column, int row) const;
  int cursorColumn() const { return column_; }
  int cursorRow() const { return row_; }
  unsigned char attribute() const { return attribute_; }
  const std::vector<int>& pauses() const { return pauses_; }
  /// Every byte given to writeText, in order, with "\r\n" for line ends:
  /// the console transcript.
  const std::string& transcript() const { return transcript_; }
  const ScreenCells& cells() const { return cells_; }
  /// How often finish() was called.
  int finishes() const { return finishes_; }

 protected:
  Result doSetTextColour(int colour) override;
  Result doClearScreen() override;
  Result doMoveCursor(int column, int row) override;
  Result doWriteText(std::string_view bytes) override;
  Result doWriteLineEnd() override;
  Result doShowCells(const ScreenCells& cells) override;
  Result doPause(int milliseconds) override;
  Result doFinish() override;

 private:
  void put(unsigned char byte);
  void nextRow();
  void scroll();

  ScreenCells cells_{};
  int column_ = 1;
  int row_ = 1;
  unsigned char attribute_;
  std::vector<int> pauses_;
  std::string transcript_;
  int finishes_ = 0;
};

}  // namespace quorl::testing
