// How a run, or one pass of it, ends: finished, with one of the caller
// log's problems, or with a runtime error. The areas below say what failed
// in their own terms; the driver alone decides what it means for the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "bulletin/bulletin_file.h"
#include "callerlog/caller_log.h"
#include "console/console.h"

namespace quorl {

/// What is wrong with the caller log, each with its own failure line and
/// status 1.
enum class CallerLogProblem {
  kCannotOpen,  ///< the first open failed: nothing has been written
  kDamaged,     ///< a record could not be read whole, or the log shrank
  kGone,        ///< a later pass could not open the log again
};

/// What was being handled when a runtime error came: the console, or the
/// file work of bulletin pass 1 to 3.
enum class Subject : std::uint16_t { kConsole = 0, kPass1 = 1, kPass2 = 2, kPass3 = 3 };

/// The failing call site. Caller-log operations are 01xx, bulletin
/// operations 02xx, console operations 03xx, the process's own resources
/// 04xx; docs/tables/locations.md lists them. kRunLock is the wait for
/// another run on the same base name.
enum class Operation : std::uint16_t {
  kLogOpen = 0x0101,  ///< opening the caller log when no more files could be opened
  kLogEndTest = 0x0103,
  kLogClose = 0x0104,
  kBulletinCreate = 0x0201,
  kBulletinWrite = 0x0202,
  kBulletinSync = 0x0203,
  kBulletinClose = 0x0204,
  kBulletinRename = 0x0205,
  kDirectorySync = 0x0206,
  kRunLock = 0x0207,
  kConsoleWrite = 0x0301,
  kConsolePause = 0x0302,
  kStackLimit = 0x0401,  ///< the stack limit is below what a run needs
  kMemory = 0x0402,      ///< an allocation failed
  kInternal = 0x0403,    ///< a check of the program's own failed (DOS)
};

/// What a bulletin's name holds after a failure whose undo failed too.
enum class BulletinLeft : std::uint8_t {
  kOld,      ///< the old bulletin, as it was
  kNew,      ///< the new one; the old one is kept beside it
  kMissing,  ///< nothing; the old one is kept beside it
};

/// Putting the old bulletins back after a failure, where that failed too.
struct FailedPutBack {
  int error = 0;     ///< the platform's error code of the put-back that failed
  std::string path;  ///< the bulletin it failed at
  BulletinLeft left[3] = {BulletinLeft::kOld, BulletinLeft::kOld, BulletinLeft::kOld};
  std::string keptAt[3];  ///< where each old one is, where it is not at its name
};

/// A failure that ends the run with "Runtime error NNN at SSSS:OOOO." and
/// that number as the status.
struct RuntimeError {
  Subject subject;
  Operation operation;
  int error;  ///< the platform's error code; 0 for a short write
  /// The file the sysop knows: the caller log, the bulletin's own name, or
  /// its directory for a directory sync; empty for the console.
  std::string path = {};
  /// Said instead of the platform's reason where its code alone would
  /// mislead the sysop; null otherwise.
  const char* reason = nullptr;
  /// Said before the path instead of the operation's words where they
  /// would mislead ("cannot identify the file at "); null otherwise.
  const char* action = nullptr;
  /// Set where the old bulletins could not all be put back after this
  /// failure: then the status is kPutBackFailed, not the failure's own.
  std::optional<FailedPutBack> putBack = std::nullopt;
  /// The file system's own case beside the code (a bulletin held open).
  IoFault fault = IoFault::kNone;
};

/// A pass or a run that did all it was to do. A run whose bulletins are
/// all in place may still have left its lock file, which it says.
struct Finished {
  std::string lockLeft = {};  ///< the lock file that could not be removed
  int lockError = 0;          ///< the platform's error for that; 0 when it went
};

using Outcome = std::variant<Finished, CallerLogProblem, RuntimeError>;

inline bool finished(const Outcome& outcome) { return std::holds_alternative<Finished>(outcome); }

/// What a failure of the open log's reading means in pass `subject`: a
/// runtime error when its length or identity could not be learnt or its
/// close failed, else a damaged log.
[[nodiscard]] Outcome logOutcome(Subject subject, const std::string& logPath,
                                 const CallerLog::Failure& failure);
/// Room for a runtime-error line with its line end.
inline constexpr std::size_t kRuntimeErrorLineRoom = 40;

/// "Runtime error NNN at SSSS:OOOO." followed by `end`, into `line`, the one
/// form every platform shows; gives its length. It allocates nothing, so
/// that a run out of memory can still say it.
int formatRuntimeErrorLine(char (&line)[kRuntimeErrorLineRoom], int number, Subject subject,
                           Operation operation, const char* end);

/// A bulletin file's failure in pass `subject`.
[[nodiscard]] RuntimeError bulletinError(Subject subject, const BulletinFile::Failure& failure);
/// The console's failure.
[[nodiscard]] RuntimeError consoleError(const Console::Failure& failure);

}  // namespace quorl
