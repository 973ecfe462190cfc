#include "callerlog/caller_log.h"

#include <algorithm>
#include <cstring>

namespace quorl {

CallerLog::~CallerLog() {
  if (file_ != kNoFile) static_cast<void>(fs_.close(file_));
}

int CallerLog::refill() {
  if (begin_ > 0) {
    std::memmove(block_.data(), block_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  while (!atFileEnd_ && end_ < block_.size()) {
    std::uint64_t wanted = block_.size() - end_;
    if (haveExtent_) wanted = std::min(wanted, extent_ - fetched_);
    std::size_t got = 0;
    if (wanted > 0) {
      int error = fs_.read(file_, block_.data() + end_, static_cast<std::size_t>(wanted), &got);
      if (error != 0) return error;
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
  if (int error = fs_.openForReading(path, &file); error != 0)
    return fail({Failure::Kind::kOpen, error});
  failure_ = {};
  file_ = file;
  position_ = fetched_ = 0;
  begin_ = end_ = 0;
  atFileEnd_ = false;
  return true;
}

const unsigned char* CallerLog::nextRecordAfterRefill() {
  while (end_ - begin_ < kRecordSize) {
    const std::uint64_t whole = position_ / kRecordSize;
    if (atFileEnd_) {
      if (begin_ == end_) {
        fail({Failure::Kind::kEndedEarly, 0, whole});
      } else {
        fail({Failure::Kind::kPartialRecord, 0, whole, end_ - begin_});
      }
      return nullptr;
    }
    if (int error = refill(); error != 0) {
      fail({Failure::Kind::kRead, error, whole});
      return nullptr;
    }
  }
  const unsigned char* record = block_.data() + begin_;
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
  std::uint64_t now = 0;
  if (!length(&now)) return false;
  if (haveExtent_) {
    if (now >= extent_) return true;
    return fail({Failure::Kind::kShrunk, 0, now / kRecordSize, 0, extent_ / kRecordSize});
  }
  std::uint64_t whole = now - now % kRecordSize;
  if (whole != now) {
    // The BBS appends a call with one write, but a reader may see the
    // file's length grow before all of it is in.
    fs_.waitForWriter();
    std::uint64_t later = 0;
    if (!length(&later)) return false;
    if (later <= now || later % kRecordSize != 0)
      return fail({Failure::Kind::kPartialRecord, 0, now / kRecordSize,
                   static_cast<std::size_t>(now - whole)});
  }
  extent_ = whole;
  haveExtent_ = true;
  return true;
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
