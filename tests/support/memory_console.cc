/*
 * Emulates a text screen in memory by applying console operations to an array of character and
 * attribute pairs. Text goes both to the transcript and, through put(), to the cells, where
 * nextRow() and scroll() handle the ends of rows and of the screen. Cursor positions count from 1,
 * and operations here always report success.
 */
#include "support/memory_console.h"

#include <algorithm>
#include <cstring>

namespace quorl::testing {

// The top attribute bit is dropped, so 0x87 starts as 0x07.
MemoryConsole::MemoryConsole(unsigned char attribute)
    : Console(Mode::kScreen), attribute_(attribute & 0x7F) {
  for (std::size_t i = 0; i < cells_.size(); i += 2) {
    cells_[i] = ' ';
    cells_[i + 1] = attribute_;
  }
}

Console::Result MemoryConsole::doSetTextColour(int colour) {
  // Keeps the background bits and replaces the low four: 0x17 with colour 14 becomes 0x1E.
  attribute_ = static_cast<unsigned char>((attribute_ & 0x70) | (colour & 0x0F));
  return std::nullopt;
}

Console::Result MemoryConsole::doClearScreen() {
  for (std::size_t i = 0; i < cells_.size(); i += 2) {
    cells_[i] = ' ';
    cells_[i + 1] = attribute_;
  }
  column_ = row_ = 1;
  return std::nullopt;
}

Console::Result MemoryConsole::doMoveCursor(int column, int row) {
  column_ = std::clamp(column, 1, kScreenColumns);
  row_ = std::clamp(row, 1, kScreenRows);
  return std::nullopt;
}

Console::Result MemoryConsole::doWriteText(std::string_view bytes) {
  transcript_.append(bytes);
  for (char byte : bytes) put(static_cast<unsigned char>(byte));
  return std::nullopt;
}

Console::Result MemoryConsole::doWriteLineEnd() {
  transcript_.append("\r\n");
  column_ = 1;
  nextRow();
  return std::nullopt;
}

// Replaces the picture only; cursor, current attribute and transcript stay as they were.
Console::Result MemoryConsole::doShowCells(const ScreenCells& cells) {
  cells_ = cells;
  return std::nullopt;
}

Console::Result MemoryConsole::doPause(int milliseconds) {
  pauses_.push_back(milliseconds);
  return std::nullopt;
}

Console::Result MemoryConsole::doFinish() {
  ++finishes_;
  return std::nullopt;
}

void MemoryConsole::put(unsigned char byte) {
  // Two bytes per cell, row by row: column 1 of row 2 is at 2 * 80 = 160.
  std::size_t at = 2 * static_cast<std::size_t>((row_ - 1) * kScreenColumns + column_ - 1);
  cells_[at] = byte;
  cells_[at + 1] = attribute_;
  // Wraps as soon as column 80 is filled, so a character in the last cell of row 25 scrolls the
  // screen at once.
  if (++column_ > kScreenColumns) {
    column_ = 1;
    nextRow();
  }
}

void MemoryConsole::nextRow() {
  if (row_ < kScreenRows) {
    ++row_;
  } else {
    scroll();
  }
}

void MemoryConsole::scroll() {
  constexpr std::size_t kRowBytes = 2 * kScreenColumns;
  // Source and destination overlap, which memmove allows and memcpy does not.
  std::memmove(cells_.data(), cells_.data() + kRowBytes, cells_.size() - kRowBytes);
  for (std::size_t i = cells_.size() - kRowBytes; i < cells_.size(); i += 2) {
    cells_[i] = ' ';
    cells_[i + 1] = attribute_;
  }
}

std::string MemoryConsole::rowText(int row) const {
  std::string text;
  for (int column = 1; column <= kScreenColumns; ++column)
    text.push_back(static_cast<char>(characterAt(column, row)));
  return text;
}

std::string MemoryConsole::trimmedRowText(int row) const {
  std::string text = rowText(row);
  // For a blank row the search gives npos, and npos + 1 wraps to 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

unsigned char MemoryConsole::characterAt(int column, int row) const {
  return cells_[2 * static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)];
}

unsigned char MemoryConsole::attributeAt(int column, int row) const {
  return cells_[2 * static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1) + 1];
}

}  // namespace quorl::testing
