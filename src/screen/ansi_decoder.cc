/*
 * Feeds bytes one at a time through a small state machine and draws the result on the grid. All
 * state lives in the decoder, so an escape sequence may be split between two feeds. Text is drawn
 * in the pen's attribute at once, while a sequence first collects its values and acts only on its
 * final byte. Call finish() after the last feed, or a sequence cut short goes unreported.
 */
#include "screen/ansi_decoder.h"

#include <algorithm>

#include "screen/pc_colours.h"

namespace quorl {

AnsiScreen decodeAnsi(std::string_view bytes) {
  AnsiDecoder decoder;
  decoder.feed(bytes);
  decoder.finish();
  return decoder.screen();
}

void AnsiDecoder::feed(std::string_view bytes) {
  for (char byte : bytes) take(byte);
}

void AnsiDecoder::finish() {
  if (state_ != State::kText) screen_.unknown.add(sequence_);
  state_ = State::kText;
}

void AnsiDecoder::take(char byte) {
  CellGrid& grid = screen_.grid;
  switch (state_) {
    case State::kText:
      if (byte == '\r') {
        grid.carriageReturn();
      } else if (byte == '\n') {
        grid.lineFeed();
      } else if (byte == '\x1B') {
        state_ = State::kEscape;
        sequence_.assign(1, byte);
      } else {
        grid.draw(byte, pen_.attribute());
      }
      return;
    case State::kEscape:
      sequence_ += byte;
      if (byte == '[') {
        startSequence();
      } else {
        // ESC and the byte after it, both skipped.
        screen_.unknown.add(sequence_);
        state_ = State::kText;
      }
      return;
    case State::kSequenceStart:
    case State::kParameters:
      // Only the copy kept for reporting stops at this length; parsing goes on, so a long sequence
      // still takes effect without growing the string.
      if (sequence_.size() < UnknownCodes::kKeptLength) sequence_ += byte;
      // A '?' counts only right after the '['. In ESC[1?7h it ends the sequence as an unknown
      // final byte, and "7h" is drawn as text.
      if (state_ == State::kSequenceStart && byte == '?') {
        private_ = true;
        state_ = State::kParameters;
        return;
      }
      state_ = State::kParameters;
      if (byte >= '0' && byte <= '9') {
        int digit = byte - '0';
        // -1 means no digit yet, so "12" goes -1, 1, 12. Capping at each digit keeps the product
        // far from int overflow.
        value_ = value_ < 0 ? digit : std::min(value_ * 10 + digit, 65535);
      } else if (byte == ';') {
        if (valueCount_ < kMaxParameters) values_[valueCount_++] = value_;
        value_ = -1;
      } else {
        // The last value has no semicolon after it, so it is stored here. ESC[m thus carries one
        // value, -1, which resets the pen.
        if (valueCount_ < kMaxParameters) values_[valueCount_++] = value_;
        state_ = State::kText;
        endSequence(byte);
      }
      return;
  }
}

void AnsiDecoder::startSequence() {
  state_ = State::kSequenceStart;
  private_ = false;
  valueCount_ = 0;
  value_ = -1;
}

int AnsiDecoder::parameterOr(std::size_t i, int fallback) const {
  // Empty (-1) and 0 both fall back: ESC[;5H goes to row 1, column 5.
  return i < valueCount_ && values_[i] > 0 ? values_[i] : fallback;
}

void AnsiDecoder::endSequence(char final) {
  CellGrid& grid = screen_.grid;
  if (private_) {
    if (final == 'h' && valueCount_ == 1 && values_[0] == 7) screen_.askedForWrap = true;
    else screen_.unknown.add(sequence_);
    return;
  }
  switch (final) {
    case 'H':
    case 'f': grid.moveTo(parameterOr(0, 1), parameterOr(1, 1)); break;
    case 'C': grid.forward(parameterOr(0, 1)); break;
    case 'J':
      if (valueCount_ == 1 && values_[0] == 2) grid.clear(pen_.attribute());
      else screen_.unknown.add(sequence_);
      break;
    case 's':
      screen_.savedRow = grid.cursorRow();
      screen_.savedColumn = grid.cursorColumn();
      break;
    case 'm':
      // Values apply left to right: ESC[1;0;31m ends as plain red, attribute 0x04. Each value not
      // understood counts the whole sequence once more.
      for (std::size_t i = 0; i < valueCount_; ++i) {
        int value = values_[i];
        if (value <= 0) pen_ = Pen{};
        else if (value == 1) pen_.bold = true;
        else if (value >= 30 && value <= 37) pen_.foreground = pcColourOfAnsi(value - 30);
        else if (value >= 40 && value <= 47) pen_.background = pcColourOfAnsi(value - 40);
        else screen_.unknown.add(sequence_);
      }
      break;
    default: screen_.unknown.add(sequence_);
  }
}

}  // namespace quorl
