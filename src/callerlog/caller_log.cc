#include "callerlog/caller_log.h"

#include <cstring>

namespace quorl {
namespace {

// Tops the block up from the file. Gives 0 or the errno of a failed read.
int refill(CallerLog& log) {
  if (log.begin > 0) {
    std::memmove(log.block.data(), log.block.data() + log.begin,
                 log.end - log.begin);
    log.end -= log.begin;
    log.begin = 0;
  }
  while (!log.atFileEnd && log.end < log.block.size()) {
    std::size_t got = 0;
    int error = log.fs->read(log.fd, log.block.data() + log.end,
                             log.block.size() - log.end, &got);
    if (error != 0) return error;
    if (got == 0) log.atFileEnd = true;
    log.end += got;
    // One read per call is enough to make progress; blocks need not be full.
    if (got > 0) break;
  }
  return 0;
}

}  // namespace

CallerLog::~CallerLog() {
  if (fd >= 0) fs->close(fd);
}

LogStatus openCallerLog(CallerLog& log, const std::string& path) {
  if (log.fd >= 0) return LogStatus::kFailed;
  int fd = -1;
  if (log.fs->openForReading(path, &fd) != 0) return LogStatus::kFailed;
  log.fd = fd;
  log.begin = log.end = 0;
  log.atFileEnd = false;
  return LogStatus::kOk;
}

LogStatus readCallerRecord(CallerLog& log, CallerRecord& record) {
  while (log.end - log.begin < kRecordSize) {
    if (log.atFileEnd) return LogStatus::kFailed;
    if (refill(log) != 0) return LogStatus::kFailed;
  }
  std::memcpy(record.bytes.data(), log.block.data() + log.begin, kRecordSize);
  log.begin += kRecordSize;
  return LogStatus::kOk;
}

bool atEndOfLog(CallerLog& log) {
  if (log.begin < log.end) return false;
  if (log.atFileEnd) return true;
  if (int error = refill(log); error != 0)
    throw IoFailure{log.subject, Operation::kLogEndTest, error};
  return log.begin == log.end && log.atFileEnd;
}

void closeCallerLog(CallerLog& log) {
  int fd = log.fd;
  log.fd = -1;
  if (int error = log.fs->close(fd); error != 0)
    throw IoFailure{log.subject, Operation::kLogClose, error};
}

}  // namespace quorl
