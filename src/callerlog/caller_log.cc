#include "callerlog/caller_log.h"

#include <algorithm>
#include <cstring>

namespace quorl {
namespace {

// How many of the file system's waits for a writer (50 ms each) a partial
// last record that does not grow is given before it is damage: a second,
// far longer than a board or a stalled machine takes between the parts of
// one record. Each time it grows it is given them again.
constexpr int kStillWaits = 20;

}  // namespace

CallerLog::~CallerLog() {
  if (file_ != kNoFile) static_cast<void>(fs_.close(file_));
}

int CallerLog::refill() {
  if (begin_ > 0) {
    std::memmove(block_.get(), block_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  while (!atFileEnd_ && end_ < kBlockSize) {
    std::uint64_t wanted = kBlockSize - end_;
    if (haveExtent_) wanted = std::min(wanted, extent_ - fetched_);
    std::size_t got = 0;
    if (wanted > 0) {
      int error = fs_.read(file_, block_.get() + end_, static_cast<std::size_t>(wanted), &got);
      if (error != 0) return error;
      checksum_.add(block_.get() + end_, got);
    }
    if (got == 0) atFileEnd_ = true;
    end_ += got;
    fetched_ += got;
    // One read per call is enough to make progress; blocks need not be full.
    if (got > 0) break;
  }
  return 0;
}

bool CallerLog::openCallerLog(const std::string& path) {
  if (file_ != kNoFile) return false;
  FileHandle file = kNoFile;
  if (const IoError error = fs_.openForReading(path, &file))
    return fail({Failure::Kind::kOpen, error.code, 0, 0, 0, error.fault});
  // The first open fixes which file every pass reads.
  if (!haveExtent_) {
    if (int error = fs_.identity(file, &identity_); error != 0) {
      static_cast<void>(fs_.close(file));
      return fail({Failure::Kind::kIdentity, error});
    }
  }
  failure_ = {};
  file_ = file;
  position_ = fetched_ = 0;
  begin_ = end_ = 0;
  atFileEnd_ = false;
  checksum_ = {};
  return true;
}

const unsigned char* CallerLog::nextRecordAfterRefill() {
  while (end_ - begin_ < kRecordSize) {
    const std::uint64_t whole = position_ / kRecordSize;
    if (atFileEnd_) {
      // Short of the extent the file had when this run began: it was cut,
      // whatever part of a record the last block happens to hold.
      if (begin_ == end_ || haveExtent_) {
        fail({Failure::Kind::kEndedEarly, 0, whole});
      } else {
        fail({Failure::Kind::kPartialRecord, 0, whole, end_ - begin_});
      }
      return nullptr;
    }
    if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) {
      fail({Failure::Kind::kStopped, 0, whole});
      return nullptr;
    }
    if (int error = refill(); error != 0) {
      fail({Failure::Kind::kRead, error, whole});
      return nullptr;
    }
  }
  const unsigned char* record = block_.get() + begin_;
  begin_ += kRecordSize;
  position_ += kRecordSize;
  return record;
}

bool CallerLog::atEndOfLog() {
  if (haveExtent_) return position_ >= extent_;
  // Bytes already read lie before the file's end; a read error is left to
  // the next record read, so the block size never decides how it shows.
  if (begin_ < end_) return false;
  std::uint64_t bytes = 0;
  return !length(&bytes) || position_ >= bytes;
}

bool CallerLog::length(std::uint64_t* bytes) {
  if (int error = fs_.size(file_, bytes); error != 0)
    return fail({Failure::Kind::kLength, error, position_ / kRecordSize});
  return true;
}

bool CallerLog::takeExtent() {
  if (haveExtent_) {
    // A log rotated or rewritten through a new file under the old name.
    FileIdentity now;
    if (int error = fs_.identity(file_, &now); error != 0)
      return fail({Failure::Kind::kIdentity, error, position_ / kRecordSize});
    if (!(now == identity_)) return fail({Failure::Kind::kReplaced});
  }
  std::uint64_t now = 0;
  if (!length(&now)) return false;
  if (haveExtent_) {
    if (now >= extent_) return true;
    return fail({Failure::Kind::kShrunk, 0, now / kRecordSize, 0, extent_ / kRecordSize});
  }
  const std::uint64_t wholeBytes = now - now % kRecordSize;
  // The BBS appends a call with one write or a few, field by field at
  // worst, and a reader may see the file's length grow before all of it is
  // in. Once the log reaches past the end of that record, the call was being
  // logged. A tail that stays still for a second, or shrinks, is damage.
  bool whole = now == wholeBytes;
  for (int still = 0; !whole && still < kStillWaits;) {
    fs_.waitForWriter();
    std::uint64_t later = 0;
    if (!length(&later)) return false;
    if (later >= wholeBytes + kRecordSize) {
      whole = true;
    } else if (later < now) {
      break;
    } else if (later == now) {
      ++still;
    } else {
      now = later;
      still = 0;
    }
  }
  if (!whole)
    return fail({Failure::Kind::kPartialRecord, 0, wholeBytes / kRecordSize,
                 static_cast<std::size_t>(now - wholeBytes)});
  extent_ = wholeBytes;
  haveExtent_ = true;
  return true;
}

bool CallerLog::checkUnchanged() {
  if (!haveChecksum_) {
    firstChecksum_ = checksum_;
    haveChecksum_ = true;
    return true;
  }
  if (checksum_ == firstChecksum_) return true;
  return fail({Failure::Kind::kRewritten, 0, extent_ / kRecordSize});
}

bool CallerLog::checkSameAs(const ExtentChecksum& first) {
  if (checksum_ == first) return true;
  return fail({Failure::Kind::kRewritten, 0, extent_ / kRecordSize});
}

bool CallerLog::isTheLog(const std::string& path) {
  bool same = false;
  return fs_.sameFile(file_, path, &same) == 0 && same;
}

bool CallerLog::closeCallerLog() {
  FileHandle file = file_;
  file_ = kNoFile;
  if (int error = fs_.close(file); error != 0) return fail({Failure::Kind::kClose, error});
  return true;
}

}  // namespace quorl
