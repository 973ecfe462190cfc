/*
 * Picks the decoder for a format, records codes that decoders could not use, and draws plain text,
 * whose only state between bytes is the grid's.
 */
#include "screen/screen_decoder.h"

#include "screen/ansi_decoder.h"
#include "screen/avatar_decoder.h"

namespace quorl {

void UnknownCodes::add(std::string_view code) {
  ++count_;
  // Later codes are still counted, so count() can exceed the number kept.
  if (kept_.size() < kKept) kept_.emplace_back(code.substr(0, kKeptLength));
}

std::unique_ptr<ScreenDecoder> makeScreenDecoder(ScreenFormat format) {
  switch (format) {
    case ScreenFormat::kAnsi: return std::make_unique<AnsiDecoder>();
    case ScreenFormat::kAvatar: return std::make_unique<AvatarDecoder>();
    case ScreenFormat::kText: break;
  }
  return std::make_unique<TextDecoder>();
}

void TextDecoder::feed(std::string_view bytes) {
  CellGrid& grid = screen_.grid;
  for (char byte : bytes) {
    if (byte == '\r') grid.carriageReturn();
    else if (byte == '\n') grid.lineFeed();
    else grid.draw(byte, 0x07);
  }
}

}  // namespace quorl
