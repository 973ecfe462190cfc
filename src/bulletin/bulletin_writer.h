// The three bulletin formats. A caller line is written from the record itself.
#pragma once

#include "bulletin/byte_output.h"
#include "callerlog/caller_record.h"

namespace quorl {

/// What one format supplies to a pass. Writers hold no state.
class BulletinWriter {
 public:
  virtual ~BulletinWriter() = default;
  virtual void writeHeader(ByteOutput& out) const = 0;
  virtual void writeCallerLine(ByteOutput& out, CallerRecordView record) const = 0;
  virtual void writeFooter(ByteOutput& out) const = 0;
};

/// Plain CP437 text, ".ASC".
const BulletinWriter& textBulletinWriter();
/// ANSI colour screen, ".ANS".
const BulletinWriter& ansiBulletinWriter();
/// Avatar level 0 colour screen, ".AVT".
const BulletinWriter& avatarBulletinWriter();

}  // namespace quorl
