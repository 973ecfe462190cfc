#include "console/dos_console.h"

#include <memory>
#include <string>

#include "console/dos_pause.h"
#include "io/dos_calls.h"

namespace quorl {
namespace {

constexpr std::uint16_t kTextMemory = 0xB800;
constexpr std::uint16_t kStandardOutput = 1;
// IOCTL 4400h: a device, and the console's output.
constexpr std::uint16_t kDevice = 0x80;
constexpr std::uint16_t kConsoleOutput = 0x02;

// rep movsb into another segment through ES, which is put back.
void copyToTextMemory(std::uint16_t offset, const void* from, std::uint16_t count) {
  std::uint32_t si = reinterpret_cast<std::uintptr_t>(from), di = offset, cx = count;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w[segment], %%es\n\t"
      "rep movsb\n\t"
      "popw %%es"
      : "+S"(si), "+D"(di), "+c"(cx)
      : [segment] "r"(kTextMemory)
      : "memory");
}

// int 10h: ah=2 sets the cursor of page 0, ah=3 reads it (row in DH,
// column in DL, from 0), ah=8 reads the cell under it, ah=6 scrolls.
void biosMoveCursor(int column, int row) {
  std::uint16_t dx = static_cast<std::uint16_t>(((row - 1) << 8) | (column - 1));
  asm volatile("int $0x10"
               :
               : "a"(std::uint16_t{0x0200}), "b"(std::uint16_t{0}), "d"(dx)
               : "memory");
}

std::uint16_t biosCursor() {
  std::uint16_t ax = 0x0300, cx, dx;
  asm volatile("int $0x10" : "+a"(ax), "=c"(cx), "=d"(dx) : "b"(std::uint16_t{0}) : "memory");
  return dx;
}

std::uint8_t biosAttributeAtCursor() {
  std::uint16_t ax = 0x0800;
  asm volatile("int $0x10" : "+a"(ax) : "b"(std::uint16_t{0}) : "memory");
  return static_cast<std::uint8_t>(ax >> 8);
}

void biosScrollUp(std::uint8_t attribute) {
  asm volatile("int $0x10"
               :
               : "a"(std::uint16_t{0x0601}), "b"(static_cast<std::uint16_t>(attribute << 8)),
                 "c"(std::uint16_t{0}),
                 "d"(static_cast<std::uint16_t>(((kScreenRows - 1) << 8) | (kScreenColumns - 1)))
               : "memory");
}

// int 16h: ah=1 tells whether a key waits (ZF clear), ah=0 takes it. The
// BIOS's buffer, not DOS's: a Ctrl-C typed into the picture goes too.
void dropTypedKeys() {
  for (;;) {
    bool none;
    asm volatile("int $0x16" : "=@ccz"(none) : "a"(std::uint16_t{0x0100}) : "memory");
    if (none) return;
    asm volatile("int $0x16" : : "a"(std::uint16_t{0x0000}) : "memory");
  }
}

Console::Mode standardOutputMode() {
  std::uint16_t info = 0;
  return dos::deviceInfo(kStandardOutput, &info) == 0 && (info & kDevice) != 0 &&
                 (info & kConsoleOutput) != 0
             ? Console::Mode::kScreen
             : Console::Mode::kPlain;
}

}  // namespace

std::unique_ptr<Console> standardConsole() { return std::make_unique<DosConsole>(); }

DosConsole::DosConsole() : Console(standardOutputMode()) {
  if (mode() == Mode::kPlain) return;
  std::uint16_t at = biosCursor();
  row_ = (at >> 8) + 1;
  column_ = (at & 0xFF) + 1;
  if (row_ > kScreenRows) row_ = kScreenRows;
  if (column_ > kScreenColumns) column_ = kScreenColumns;
  originalAttribute_ = biosAttributeAtCursor();
  attribute_ = originalAttribute_;
  lineOpen_ = column_ != 1;
}

Console::Result DosConsole::doSetTextColour(int colour) {
  attribute_ = static_cast<std::uint8_t>((attribute_ & 0x70) | (colour & 0x0F));
  return std::nullopt;
}

Console::Result DosConsole::doClearScreen() {
  if (mode() == Mode::kPlain) return std::nullopt;
  unsigned char row[2 * kScreenColumns];
  for (int i = 0; i < kScreenColumns; ++i) {
    row[2 * i] = ' ';
    row[2 * i + 1] = attribute_;
  }
  for (int r = 0; r < kScreenRows; ++r)
    copyToTextMemory(static_cast<std::uint16_t>(r * sizeof row), row, sizeof row);
  column_ = 1;
  row_ = 1;
  lineOpen_ = false;
  textOpen_ = false;
  placeCursor();
  return std::nullopt;
}

Console::Result DosConsole::doMoveCursor(int column, int row) {
  if (mode() == Mode::kPlain) return std::nullopt;
  column_ = column;
  row_ = row;
  lineOpen_ = column != 1;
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
  // A row's worth at a time into text memory; past column 80 the text
  // wraps, past row 25 the screen scrolls, as DOS's own output does.
  unsigned char cells[2 * kScreenColumns];
  while (!bytes.empty()) {
    int room = kScreenColumns - column_ + 1;
    int n = static_cast<int>(bytes.size()) < room ? static_cast<int>(bytes.size()) : room;
    for (int i = 0; i < n; ++i) {
      cells[2 * i] = static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
      cells[2 * i + 1] = attribute_;
    }
    copyToTextMemory(static_cast<std::uint16_t>(2 * ((row_ - 1) * kScreenColumns + column_ - 1)),
                     cells, static_cast<std::uint16_t>(2 * n));
    bytes.remove_prefix(static_cast<std::size_t>(n));
    column_ += n;
    if (column_ > kScreenColumns) nextLine();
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
  copyToTextMemory(0, cells.data(), static_cast<std::uint16_t>(cells.size()));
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
  if (mode() == Mode::kPlain ? lineOpen_ : textOpen_) return doWriteLineEnd();
  return std::nullopt;
}

void DosConsole::nextLine() {
  column_ = 1;
  if (row_ < kScreenRows) {
    ++row_;
  } else {
    biosScrollUp(originalAttribute_);
  }
}

void DosConsole::placeCursor() { biosMoveCursor(column_, row_); }

Console::Result DosConsole::writePlain(std::string_view bytes) {
  while (!bytes.empty()) {
    std::uint16_t chunk = bytes.size() > 0x4000 ? 0x4000 : static_cast<std::uint16_t>(bytes.size());
    std::uint16_t written = 0;
    if (int error = dos::write(kStandardOutput, bytes.data(), chunk, &written); error != 0)
      return Failure{Failure::Step::kWrite, error};
    if (written == 0) return Failure{Failure::Step::kWrite, 0};
    bytes.remove_prefix(written);
  }
  return std::nullopt;
}

}  // namespace quorl
