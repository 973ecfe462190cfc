#include "callerlog/caller_log.h"

#include <cstring>

namespace quorl {

CallerLog::~CallerLog() {
  if (file_ != kNoFile) fs_.close(file_);
}

int CallerLog::refill() {
  if (begin_ > 0) {
    std::memmove(block_.data(), block_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  while (!atFileEnd_ && end_ < block_.size()) {
    std::size_t got = 0;
    int error = fs_.read(file_, block_.data() + end_, block_.size() - end_, &got);
    if (error != 0) return error;
    if (got == 0) atFileEnd_ = true;
    end_ += got;
    // One read per call is enough to make progress; blocks need not be full.
    if (got > 0) break;
  }
  return 0;
}

bool CallerLog::openCallerLog(const std::string& path) {
  if (file_ != kNoFile) return false;
  path_ = path;
  FileHandle file = kNoFile;
  if (int error = fs_.openForReading(path, &file); error != 0)
    return fail({Failure::Kind::kOpen, error});
  failure_ = {};
  file_ = file;
  position_ = 0;
  begin_ = end_ = 0;
  atFileEnd_ = false;
  return true;
}

bool CallerLog::readCallerRecord(CallerRecord& record) {
  const unsigned char* next = nextRecord();
  if (next == nullptr) return false;
  std::memcpy(record.bytes.data(), next, kRecordSize);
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
  // Bytes already read lie before the file's end; a read error is left to
  // the next record read, so the block size never decides how it shows.
  if (begin_ < end_) return false;
  std::uint64_t length = 0;
  if (int error = fs_.size(file_, &length); error != 0)
    throw IoFailure{subject_, Operation::kLogEndTest, error, path_};
  return position_ >= length;
}

void CallerLog::closeCallerLog() {
  FileHandle file = file_;
  file_ = kNoFile;
  if (int error = fs_.close(file); error != 0)
    throw IoFailure{subject_, Operation::kLogClose, error, path_};
}

}  // namespace quorl
