// Reading the caller log from its first record to its end, once per pass.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "callerlog/caller_record.h"
#include "io/file_system.h"
#include "io/io_failure.h"

namespace quorl {

/// An open caller log. It reads in large blocks, so memory stays fixed and a
/// pass costs a system call per block, not per record. The first pass fixes
/// how much of the log every pass reads (takeExtent), so that calls the BBS
/// logs meanwhile never make the bulletins differ. Open, extent and read
/// report failure as false, which the driver turns into a failure line, and
/// keep why in failure(); learning the log's length and the close throw
/// IoFailure naming the current pass and the log's path.
class CallerLog {
 public:
  static constexpr std::size_t kBlockSize = 64 * 1024;

  /// Why the last open or read gave false.
  struct Failure {
    enum class Kind {
      kNone,
      kOpen,           ///< the file could not be opened
      kRead,           ///< a read failed
      kPartialRecord,  ///< the file ends inside a record
      kEndedEarly,     ///< the file ended short of the length it had
      kShrunk,         ///< the file holds fewer records than the first pass read
    };
    Kind kind = Kind::kNone;
    int error = 0;                   ///< kOpen, kRead: the platform's error code
    std::uint64_t wholeRecords = 0;  ///< records read whole before it
    std::size_t partialBytes = 0;    ///< kPartialRecord: the bytes after them
    std::uint64_t shownRecords = 0;  ///< kShrunk: the records the first pass read
  };

  explicit CallerLog(FileSystem& fs, Subject subject = Subject::kPass1)
      : fs_(fs), subject_(subject) {}
  CallerLog(const CallerLog&) = delete;
  CallerLog& operator=(const CallerLog&) = delete;
  /// Closes a handle left open by a failure; errors are moot by then.
  ~CallerLog();

  /// The pass named when the end test or the close fails.
  void setSubject(Subject subject) { subject_ = subject; }
  bool isOpen() const { return file_ != kNoFile; }

  /// Opens an existing file at its first record.
  [[nodiscard]] bool openCallerLog(const std::string& path);
  /// Called once per pass, after the open. The first time, the whole records
  /// the log holds now become what every pass reads. A partial last record
  /// is looked at again once, after a moment: if the log has grown to whole
  /// records by then, it was a call being logged and is left out; if not,
  /// the log is damaged (false). Later times give false when the log has
  /// become shorter than that. Throws if the log's length cannot be learnt.
  [[nodiscard]] bool takeExtent();
  /// Whether `path` names the open log, through any name or link.
  bool isTheLog(const std::string& path);
  /// Reads the next whole record; false when the log ends before it or a
  /// read fails, and the record is then not to be used.
  [[nodiscard]] bool readCallerRecord(CallerRecord& record);
  /// The same read without the copy: the next whole record's bytes where
  /// they lie in the read block, valid until the next read; nullptr where
  /// readCallerRecord would give false.
  [[nodiscard]] const unsigned char* nextRecord() {
    // Inline while the block holds the record: it is called for every one.
    if (end_ - begin_ < kRecordSize) return nextRecordAfterRefill();
    const unsigned char* record = block_.data() + begin_;
    begin_ += kRecordSize;
    position_ += kRecordSize;
    return record;
  }
  /// True when the read position has reached the extent, or before one is
  /// taken, the file's length now. It reads nothing itself, so only a
  /// failure to learn that length throws.
  bool atEndOfLog();
  /// Throws IoFailure if the close fails.
  void closeCallerLog();
  const Failure& failure() const { return failure_; }

 private:
  // Tops the block up from the file, never past the extent; gives 0 or the
  // error of a failed read.
  int refill();
  const unsigned char* nextRecordAfterRefill();
  std::uint64_t length();

  bool fail(Failure failure) {
    failure_ = failure;
    return false;
  }

  FileSystem& fs_;
  Subject subject_;
  std::string path_;
  Failure failure_;
  FileHandle file_ = kNoFile;
  std::uint64_t position_ = 0;  ///< bytes handed out as records
  std::uint64_t fetched_ = 0;   ///< bytes read from the file in this open
  std::uint64_t extent_ = 0;    ///< bytes every pass reads
  bool haveExtent_ = false;
  std::size_t begin_ = 0;  ///< first unread byte in block_
  std::size_t end_ = 0;    ///< one past the last byte in block_
  bool atFileEnd_ = false;
  std::array<unsigned char, kBlockSize> block_;
};

}  // namespace quorl
