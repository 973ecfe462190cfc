// Reading the caller log from its first record to its end, once per pass.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "callerlog/caller_record.h"
#include "callerlog/file_system.h"
#include "callerlog/io_failure.h"

namespace quorl {

/// Open and read report their failure to the driver as a status.
enum class LogStatus { kOk, kFailed };

/// An open caller log. It reads in large blocks, so memory stays fixed and a
/// pass costs a system call per block, not per record.
struct CallerLog {
  explicit CallerLog(FileSystem& fs, Subject subject = Subject::kPass1)
      : fs(&fs), subject(subject) {}
  CallerLog(const CallerLog&) = delete;
  CallerLog& operator=(const CallerLog&) = delete;
  /// Closes a handle left open by a failure; errors are moot by then.
  ~CallerLog();

  static constexpr std::size_t kBlockSize = 64 * 1024;
  FileSystem* fs;
  Subject subject;  ///< names the pass in a failure report
  int fd = -1;
  std::size_t begin = 0;  ///< first unread byte in block
  std::size_t end = 0;    ///< one past the last byte in block
  bool atFileEnd = false;
  std::array<unsigned char, kBlockSize> block;
};

/// Opens an existing file at its first record.
LogStatus openCallerLog(CallerLog& log, const std::string& path);
/// Reads the next whole record; fails when fewer than 118 bytes are left or
/// the read fails, and the record is then not to be used.
LogStatus readCallerRecord(CallerLog& log, CallerRecord& record);
/// True when every byte has been read. Throws IoFailure if that cannot be told.
bool atEndOfLog(CallerLog& log);
/// Throws IoFailure if the close fails.
void closeCallerLog(CallerLog& log);

}  // namespace quorl
