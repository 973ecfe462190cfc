#include "console/dos_console.h"

#include <memory>
#include <string>

#include "console/dos_pause.h"
#include "console/dos_text_screen.h"
#include "io/dos_calls.h"

namespace quorl {
namespace {

constexpr std::uint16_t kStandardOutput = 1;
// IOCTL 4400h: a device, and the console's output.
constexpr std::uint16_t kDevice = 0x80;
constexpr std::uint16_t kConsoleOutput = 0x02;

// A byte or word of the BIOS data area (segment 0040h), read through FS,
// which DOS itself does not use.
std::uint16_t biosData(std::uint16_t offset, bool word) {
  std::uint16_t value;
  asm volatile(
      "movw %w[segment], %%fs\n\t"
      "movw %%fs:(%w[offset]), %[value]"
      : [value] "=r"(value)
      : [segment] "r"(std::uint16_t{0x0040}), [offset] "b"(offset)
      : "memory");
  return word ? value : static_cast<std::uint16_t>(value & 0xFF);
}

TextScreen biosScreen() {
  BiosVideoData bios;
  bios.mode = static_cast<std::uint8_t>(biosData(0x49, false));
  bios.columns = biosData(0x4A, true);
  bios.pageOffset = biosData(0x4E, true);
  bios.page = static_cast<std::uint8_t>(biosData(0x62, false));
  bios.lastRow = static_cast<std::uint8_t>(biosData(0x84, false));
  bios.characterHeight = biosData(0x85, true);
  return textScreenOf(bios);
}

// rep movsb into another segment through ES, which is put back.
void copyToTextMemory(std::uint16_t segment, std::uint16_t offset, const void* from,
                      std::uint16_t count) {
  std::uint32_t si = reinterpret_cast<std::uintptr_t>(from), di = offset, cx = count;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w[segment], %%es\n\t"
      "rep movsb\n\t"
      "popw %%es"
      : "+S"(si), "+D"(di), "+c"(cx)
      : [segment] "r"(segment)
      : "memory");
}

// int 10h: ah=2 sets the cursor of a page (BH), ah=3 reads it (row in
// DH, column in DL, from 0), ah=8 reads the cell under it, ah=6 scrolls
// the active page.
void biosMoveCursor(std::uint8_t page, int column, int row) {
  std::uint16_t dx = static_cast<std::uint16_t>(((row - 1) << 8) | (column - 1));
  asm volatile("int $0x10"
               :
               : "a"(std::uint16_t{0x0200}), "b"(static_cast<std::uint16_t>(page << 8)), "d"(dx)
               : "memory");
}

std::uint16_t biosCursor(std::uint8_t page) {
  std::uint16_t ax = 0x0300, cx, dx;
  asm volatile("int $0x10"
               : "+a"(ax), "=c"(cx), "=d"(dx)
               : "b"(static_cast<std::uint16_t>(page << 8))
               : "memory");
  return dx;
}

std::uint8_t biosAttributeAtCursor(std::uint8_t page) {
  std::uint16_t ax = 0x0800;
  asm volatile("int $0x10" : "+a"(ax) : "b"(static_cast<std::uint16_t>(page << 8)) : "memory");
  return static_cast<std::uint8_t>(ax >> 8);
}

void biosScrollUp(std::uint8_t attribute, int columns, int rows) {
  asm volatile("int $0x10"
               :
               : "a"(std::uint16_t{0x0601}), "b"(static_cast<std::uint16_t>(attribute << 8)),
                 "c"(std::uint16_t{0}),
                 "d"(static_cast<std::uint16_t>(((rows - 1) << 8) | (columns - 1)))
               : "memory");
}

// int 16h: ah=1 tells whether a key waits (ZF clear), ah=0 takes it. The
// BIOS's buffer, not DOS's: a Ctrl-C typed into the picture goes too.
void dropTypedKeys() {
  for (;;) {
    bool none;
    asm volatile("int $0x16" : "=@ccz"(none) : "a"(std::uint16_t{0x0100}) : "memory");
    // ah=0 waits when the buffer is empty, so it may run only after ah=1 has found a key.
    if (none) return;
    asm volatile("int $0x16" : : "a"(std::uint16_t{0x0000}) : "memory");
  }
}

// A screen only where there is text memory to draw in: on a graphics
// screen the texts go through DOS, as to a file, and nothing is drawn.
Console::Mode standardOutputMode(const TextScreen& screen) {
  std::uint16_t info = 0;
  return screen.segment != 0 && dos::deviceInfo(kStandardOutput, &info) == 0 &&
                 (info & kDevice) != 0 && (info & kConsoleOutput) != 0
             ? Console::Mode::kScreen
             : Console::Mode::kPlain;
}

}  // namespace

std::unique_ptr<Console> standardConsole() { return std::make_unique<DosConsole>(); }

DosConsole::DosConsole() : DosConsole(biosScreen()) {}

DosConsole::DosConsole(const TextScreen& screen)
    : Console(standardOutputMode(screen)), screen_(screen) {
  if (mode() == Mode::kPlain) return;
  std::uint16_t at = biosCursor(screen_.page);
  row_ = (at >> 8) + 1;
  column_ = (at & 0xFF) + 1;
  if (row_ > screen_.rows) row_ = screen_.rows;
  if (column_ > screen_.columns) column_ = screen_.columns;
  originalAttribute_ = biosAttributeAtCursor(screen_.page);
  attribute_ = originalAttribute_;
  lineOpen_ = column_ != 1;
}

Console::Result DosConsole::doSetTextColour(int colour) {
  // Keeps the background and clears the blink bit: attribute 9Fh with colour 4 becomes 14h.
  attribute_ = static_cast<std::uint8_t>((attribute_ & 0x70) | (colour & 0x0F));
  return std::nullopt;
}

Console::Result DosConsole::doClearScreen() {
  if (mode() == Mode::kPlain) return std::nullopt;
  // The page's cells are one run; a row of 80 at a time.
  unsigned char row[2 * kScreenColumns];
  for (int i = 0; i < kScreenColumns; ++i) {
    row[2 * i] = ' ';
    row[2 * i + 1] = attribute_;
  }
  const int cells = screen_.columns * screen_.rows;
  for (int at = 0; at < cells; at += kScreenColumns) {
    const int n = cells - at < kScreenColumns ? cells - at : kScreenColumns;
    copyToTextMemory(screen_.segment, static_cast<std::uint16_t>(screen_.offset + 2 * at), row,
                     static_cast<std::uint16_t>(2 * n));
  }
  column_ = 1;
  row_ = 1;
  lineOpen_ = false;
  textOpen_ = false;
  placeCursor();
  return std::nullopt;
}

Console::Result DosConsole::doMoveCursor(int column, int row) {
  if (mode() == Mode::kPlain) return std::nullopt;
  // On a smaller screen: as near as it allows.
  column_ = column < screen_.columns ? column : screen_.columns;
  row_ = row < screen_.rows ? row : screen_.rows;
  lineOpen_ = column_ != 1;
  textOpen_ = false;
  placeCursor();
  return std::nullopt;
}

Console::Result DosConsole::doWriteText(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  lineOpen_ = true;
  textOpen_ = true;
  // Redirected, the bytes are CP437 as they are on the screen, so that
  // TYPE shows the file as the console showed the run.
  if (mode() == Mode::kPlain) return writePlain(bytes);
  // Up to a row's worth at a time into text memory; past the last column
  // the text wraps, past the last row the screen scrolls, as DOS's own
  // output does.
  unsigned char cells[2 * kScreenColumns];
  while (!bytes.empty()) {
    int room = screen_.columns - column_ + 1;
    if (room > kScreenColumns) room = kScreenColumns;
    int n = static_cast<int>(bytes.size()) < room ? static_cast<int>(bytes.size()) : room;
    for (int i = 0; i < n; ++i) {
      cells[2 * i] = static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
      cells[2 * i + 1] = attribute_;
    }
    copyToTextMemory(screen_.segment,
                     static_cast<std::uint16_t>(screen_.offset +
                                                2 * ((row_ - 1) * screen_.columns + column_ - 1)),
                     cells, static_cast<std::uint16_t>(2 * n));
    bytes.remove_prefix(static_cast<std::size_t>(n));
    column_ += n;
    if (column_ > screen_.columns) nextLine();
  }
  placeCursor();
  return std::nullopt;
}

Console::Result DosConsole::doWriteLineEnd() {
  lineOpen_ = false;
  textOpen_ = false;
  if (mode() == Mode::kPlain) return writePlain("\r\n");
  nextLine();
  placeCursor();
  return std::nullopt;
}

Console::Result DosConsole::doShowCells(const ScreenCells& cells) {
  if (mode() == Mode::kPlain) return std::nullopt;
  // The screen's own width in one run; on a smaller screen the picture is
  // cut at its right and bottom edges, a row at a time.
  const int rows = screen_.rows < kScreenRows ? screen_.rows : kScreenRows;
  if (screen_.columns == kScreenColumns) {
    copyToTextMemory(screen_.segment, screen_.offset, cells.data(),
                     static_cast<std::uint16_t>(2 * kScreenColumns * rows));
    return std::nullopt;
  }
  const int columns = screen_.columns < kScreenColumns ? screen_.columns : kScreenColumns;
  for (int r = 0; r < rows; ++r)
    copyToTextMemory(
        screen_.segment, static_cast<std::uint16_t>(screen_.offset + 2 * r * screen_.columns),
        cells.data() + 2 * r * kScreenColumns, static_cast<std::uint16_t>(2 * columns));
  return std::nullopt;
}

Console::Result DosConsole::doPause(int milliseconds) {
  if (mode() == Mode::kPlain || milliseconds <= 0) return std::nullopt;
  const std::uint32_t ticks = pauseTicks(milliseconds);
  const std::uint32_t start = dos::biosTicks();
  while (dos::ticksSince(start, dos::biosTicks()) < ticks) dos::idle();
  dropTypedKeys();
  return std::nullopt;
}

Console::Result DosConsole::doFinish() {
  attribute_ = originalAttribute_;
  // On the screen lineOpen_ is also set by a mere cursor position off column 1, so textOpen_
  // decides there.
  if (mode() == Mode::kPlain ? lineOpen_ : textOpen_) return doWriteLineEnd();
  return std::nullopt;
}

void DosConsole::nextLine() {
  column_ = 1;
  if (row_ < screen_.rows) {
    ++row_;
  } else {
    biosScrollUp(originalAttribute_, screen_.columns, screen_.rows);
  }
}

void DosConsole::placeCursor() { biosMoveCursor(screen_.page, column_, row_); }

Console::Result DosConsole::writePlain(std::string_view bytes) {
  while (!bytes.empty()) {
    // DOS takes a 16-bit count: 40000 bytes go as 16384, 16384 and 7232.
    std::uint16_t chunk = bytes.size() > 0x4000 ? 0x4000 : static_cast<std::uint16_t>(bytes.size());
    std::uint16_t written = 0;
    if (int error = dos::write(kStandardOutput, bytes.data(), chunk, &written); error != 0)
      return Failure{Failure::Step::kWrite, error};
    // DOS reports a full disk as success with too few bytes written; without this check the loop
    // would never end.
    if (written == 0) return Failure{Failure::Step::kWrite, 0};
    bytes.remove_prefix(written);
  }
  return std::nullopt;
}

}  // namespace quorl
