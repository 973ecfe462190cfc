// The seven column texts of one caller line, shared by every format.
#pragma once

#include "bulletin/byte_text.h"
#include "callerlog/caller_record.h"

namespace quorl {

struct CallerColumns {
  ByteText name;      ///< 22 wide: cut or padded
  ByteText node;      ///< 1 to 3 digits, not padded
  ByteText speed;     ///< padded to 5
  ByteText logOn;     ///< padded to 5
  ByteText logOff;    ///< as stored
  ByteText times;     ///< first 3 characters of the count, padded to 4
  ByteText location;  ///< first 19 characters, not padded
};

/// Computes the columns. Control bytes (0x00-0x1F, 0x7F) typed by callers
/// become "?", so no caller can drive another caller's terminal.
CallerColumns makeCallerColumns(const CallerRecord& record);

}  // namespace quorl
