// Reading the caller log from its first record to its end, once per pass.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "callerlog/caller_record.h"
#include "callerlog/extent_checksum.h"
#include "io/file_system.h"
#include "quorl_platform.h"

namespace quorl {

/// An open caller log. It reads in large blocks, so memory stays fixed and a
/// pass costs a system call per block, not per record. The first pass fixes
/// how much of the log every pass reads (takeExtent), so that calls the BBS
/// logs meanwhile never make the bulletins differ, and which file and bytes
/// those are: a later pass that finds another file or other bytes fails
/// (takeExtent, checkUnchanged). Every call that can fail
/// gives false (or, for a read, no record) and keeps what happened in
/// failure(); what that means for the run is the caller's to decide.
class CallerLog {
 public:
  static constexpr std::size_t kBlockSize = kPlatformBlockSize;

  /// What made the last call that failed fail.
  struct Failure {
    enum class Kind {
      kNone,
      kOpen,           ///< the file could not be opened
      kRead,           ///< a read failed
      kPartialRecord,  ///< the file ends inside a record
      kEndedEarly,     ///< the file ended short of the length it had
      kShrunk,         ///< the file holds fewer records than the first pass read
      kReplaced,       ///< another file has the log's name than the first pass read
      kRewritten,      ///< the records the first pass read are not the same bytes now
      kLength,         ///< the file's length could not be learnt
      kIdentity,       ///< which file is open could not be learnt
      kClose,          ///< the close failed
      kStopped,        ///< another pass, run beside this one, failed (stopWhen)
    };
    Kind kind = Kind::kNone;
    int error = 0;  ///< kOpen, kRead, kLength, kIdentity, kClose: the platform's code
    std::uint64_t wholeRecords = 0;  ///< records read whole before it; kRewritten: those shown
    std::size_t partialBytes = 0;    ///< kPartialRecord: the bytes after them
    std::uint64_t shownRecords = 0;  ///< kShrunk: the records the first pass read
    IoFault fault = IoFault::kNone;  ///< kOpen: the open's own case, if it was one
  };

  explicit CallerLog(FileSystem& fs) : fs_(fs), block_(new unsigned char[kBlockSize]) {}
  CallerLog(const CallerLog&) = delete;
  CallerLog& operator=(const CallerLog&) = delete;
  /// Closes a handle left open by a failure; errors are moot by then.
  ~CallerLog();

  /// Opens an existing file at its first record.
  [[nodiscard]] bool openCallerLog(const std::string& path);
  /// Called once per pass, after the open. The first time, the whole records
  /// the log holds now become what every pass reads. A partial last record
  /// is looked at again after each wait for the writer: once the log
  /// reaches past its end, it was a call being logged and is left out
  /// (whether or not the next call has begun); a tail that has not grown
  /// for a second of waits, or has shrunk, is damage (false). Later times give false when the file
  /// is not the one the first open found, when it has become shorter than that, or when its length
  /// (kLength) or identity (kIdentity) cannot be learnt.
  [[nodiscard]] bool takeExtent();
  /// Called once per pass after its last record: the first time, keeps the
  /// checksum of the bytes read; later, false when they differ from it.
  [[nodiscard]] bool checkUnchanged();
  /// The file the first open found, which every pass must read.
  const FileIdentity& identityOfLog() const { return identity_; }

  /// What the first pass fixed once it had its extent, handed to a
  /// CallerLog of a later pass that runs beside it (follow).
  struct FirstRead {
    FileIdentity identity;
    std::uint64_t extent = 0;
  };
  /// After takeExtent: what it fixed.
  FirstRead firstRead() const { return {identity_, extent_}; }
  /// Before the open, on a CallerLog of its own: reads as a later pass on
  /// the first's log would, the same file and the same extent.
  void follow(const FirstRead& first) {
    identity_ = first.identity;
    extent_ = first.extent;
    haveExtent_ = true;
  }
  /// Makes every block's read give up once `stop` is set (kStopped), so
  /// that another pass's failure ends this one soon; null: never.
  void stopWhen(const std::atomic<bool>* stop) { stop_ = stop; }
  /// After the last record: the checksum of the bytes this open read.
  const ExtentChecksum& extentChecksum() const { return checksum_; }
  /// The check checkUnchanged makes, against the checksum of another
  /// CallerLog's first pass: false (kRewritten) when they differ.
  [[nodiscard]] bool checkSameAs(const ExtentChecksum& first);
  /// Takes on the failure of another pass's CallerLog, whose outcome is the
  /// run's, so that the run tells of it.
  void keepFailure(const Failure& failure) { failure_ = failure; }
  /// Whether `path` names the open log, through any name or link.
  bool isTheLog(const std::string& path);
  /// The next whole record's bytes where they lie in the read block, valid
  /// until the next read; nullptr when the log ends before it or a read
  /// fails.
  [[nodiscard]] const unsigned char* nextRecord() {
    // Inline while the block holds the record: it is called for every one.
    if (end_ - begin_ < kRecordSize) return nextRecordAfterRefill();
    const unsigned char* record = block_.get() + begin_;
    begin_ += kRecordSize;
    position_ += kRecordSize;
    return record;
  }
  /// True when the read position has reached the extent, or before one is
  /// taken, the file's length now. It reads nothing itself; a length that
  /// cannot be learnt ends the reading too (true), with failure() saying so.
  bool atEndOfLog();
  /// False if the close fails; the handle is gone either way.
  [[nodiscard]] bool closeCallerLog();
  const Failure& failure() const { return failure_; }
  /// Whether the end test has failed since the open (see atEndOfLog).
  bool lengthFailed() const { return failure_.kind == Failure::Kind::kLength; }

 private:
  // Tops the block up from the file, never past the extent; gives 0 or the
  // error of a failed read.
  int refill();
  const unsigned char* nextRecordAfterRefill();
  // The file's length now; false with the failure kept if it cannot be learnt.
  bool length(std::uint64_t* bytes);

  bool fail(Failure failure) {
    failure_ = failure;
    return false;
  }

  FileSystem& fs_;
  Failure failure_;
  FileHandle file_ = kNoFile;
  std::uint64_t position_ = 0;  ///< bytes handed out as records
  std::uint64_t fetched_ = 0;   ///< bytes read from the file in this open
  std::uint64_t extent_ = 0;    ///< bytes every pass reads
  bool haveExtent_ = false;
  std::size_t begin_ = 0;  ///< first unread byte in block_
  std::size_t end_ = 0;    ///< one past the last byte in block_
  bool atFileEnd_ = false;
  FileIdentity identity_;    ///< the file the first open found
  ExtentChecksum checksum_;  ///< of the bytes read in this open
  ExtentChecksum firstChecksum_;
  bool haveChecksum_ = false;
  const std::atomic<bool>* stop_ = nullptr;
  /// On the heap: a run may have a small stack.
  std::unique_ptr<unsigned char[]> block_;
};

}  // namespace quorl
