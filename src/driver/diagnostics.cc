#include "driver/diagnostics.h"

#include <cstring>
#include <vector>

#include "driver/pass.h"
#include "driver/runtime_error.h"
#include "driver/visible_text.h"
#include "io/base_name.h"
#include "io/file_system.h"

namespace quorl {
namespace {

// The + operator does not join a std::string and a string_view, so each use converts this to
// std::string first.
constexpr std::string_view kProgram = "quorl: ";

// A file name with a line end or an escape in it must not break the line
// or reach the terminal that shows it.
std::string shown(const std::string& path) { return visibleText(path); }

// "; then cannot put back the old B.ANS: <reason>; B.ANS is new, its old
// one kept as .B.ANS.quorl-old-...; B.ASC and B.AVT are as they were":
// what each bulletin's name holds after a failed undo, named as the
// failing one is.
std::string leftBehind(const RuntimeError& failure) {
  const FailedPutBack& putBack = *failure.putBack;
  const std::span<const Pass> passes = passTable();
  const std::size_t failed = static_cast<std::size_t>(failure.subject) - 1;
  const std::string base =
      failure.path.substr(0, failure.path.size() - std::strlen(passes[failed].extension));
  std::string text =
      "; then cannot put back the old " + shown(putBack.path) + ": " + systemReason(putBack.error);
  std::vector<std::size_t> old;
  for (std::size_t i = 0; i < passes.size(); ++i) {
    const std::string name = shown(base + passes[i].extension);
    switch (putBack.left[i]) {
      case BulletinLeft::kOld: old.push_back(i); break;
      case BulletinLeft::kNew:
        text += "; " + name + " is new";
        text += putBack.keptAt[i].empty() ? ", there was none before"
                                          : ", its old one kept as " + shown(putBack.keptAt[i]);
        break;
      case BulletinLeft::kMissing:
        text += "; " + name + " is missing, its old one kept as " + shown(putBack.keptAt[i]);
        break;
    }
  }
  if (!old.empty()) {
    text += "; ";
    for (std::size_t k = 0; k < old.size(); ++k)
      text += (k == 0                ? ""
               : k + 1 == old.size() ? " and "
                                     : ", ") +
              shown(base + passes[old[k]].extension);
    text += old.size() == 1 ? " is as it was" : " are as they were";
  }
  return text;
}

// Only exactly 1 takes the singular: 0 gives "0 bytes", 1 gives "1 byte".
std::string count(std::uint64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

std::string usageDiagnostic(std::size_t argumentCount) {
  return std::string(kProgram) + "expected 2 arguments (CALLER-LOG BASE-NAME), got " +
         std::to_string(argumentCount);
}

std::string argumentDiagnostic(const std::string& logPath, const std::string& base) {
  if (logPath.empty()) return std::string(kProgram) + "the caller log's name is empty";
  if (base.empty()) return std::string(kProgram) + "the base name is empty";
  const std::string named = std::string(kProgram) + "base name " + shown(base);
  if (const char* fault = baseNameFault(base)) return named + " " + fault;
  // What it ends in says whether it names a folder or a drive.
  const char end = base.back();
  return named + (end == ':' ? " is a drive, with" : " has") + " no file name after its '" + end +
         "'";
}

std::string callerLogDiagnostic(const std::string& logPath, CallerLogProblem problem,
                                const CallerLog::Failure& failure) {
  using Kind = CallerLog::Failure::Kind;
  const bool reopening = problem == CallerLogProblem::kGone;
  const std::string path = shown(logPath);
  std::string line(kProgram);
  switch (failure.kind) {
    case Kind::kNone:
    // Never the run's: the failure of the pass that stopped it is.
    case Kind::kStopped:
    case Kind::kOpen:
    // Not a problem of the log's but a runtime error, with its own line.
    case Kind::kLength:
    case Kind::kClose:
      line += "cannot open " + path + (reopening ? " again: " : ": ") +
              (failure.fault == IoFault::kNotRegularFile ? "not a regular file"
                                                         : systemReason(failure.error));
      break;
    case Kind::kIdentity:
    case Kind::kRead:
      line += failure.kind == Kind::kRead ? "cannot read " : "cannot identify the file at ";
      line += path + ": " + systemReason(failure.error);
      break;
    case Kind::kPartialRecord:
      line += path + ": " + count(failure.partialBytes, "byte", "bytes");
      line += failure.wholeRecords == 0 ? ", less than a whole record"
                                        : " after record " + std::to_string(failure.wholeRecords) +
                                              ", the last whole one";
      break;
    case Kind::kShrunk:
      line += path + ": " + count(failure.wholeRecords, "whole record", "whole records") +
              " now, fewer than the " + std::to_string(failure.shownRecords) +
              " the first bulletin shows";
      break;
    case Kind::kReplaced:
      line += path + ": changed during the run: another file has its name now";
      break;
    case Kind::kRewritten:
      line += path + ": changed during the run: the " +
              count(failure.wholeRecords, "record", "records") +
              " the first bulletin shows are not the same now";
      break;
    case Kind::kEndedEarly:
      line += path + ": ended after " +
              count(failure.wholeRecords, "whole record", "whole records") +
              ", short of its length";
      break;
  }
  return line;
}

std::string runtimeErrorDiagnostic(const RuntimeError& failure) {
  // The words before the path; the console's failures have none.
  const char* what = "";
  switch (failure.operation) {
    case Operation::kLogOpen: what = "cannot open "; break;
    case Operation::kLogEndTest: what = "cannot test the end of "; break;
    case Operation::kLogClose:
    case Operation::kBulletinClose: what = "cannot close "; break;
    case Operation::kBulletinCreate: what = "cannot create "; break;
    case Operation::kBulletinWrite: what = "cannot write "; break;
    case Operation::kBulletinSync: what = "cannot sync "; break;
    case Operation::kBulletinRename: what = "cannot rename the new file to "; break;
    case Operation::kDirectorySync: what = "cannot sync directory "; break;
    // The wait for another run has no error of its own; a lock file that
    // no run can take has one.
    case Operation::kRunLock:
      what = failure.error == 0 ? "cannot wait longer for base name " : "cannot take lock file ";
      break;
    case Operation::kConsoleWrite: what = "cannot write to standard output"; break;
    case Operation::kConsolePause: what = "cannot read the clock for the pause"; break;
    // Reported by the process itself (endForLackOf), never as a RuntimeError.
    case Operation::kStackLimit: what = "the stack is too small"; break;
    case Operation::kMemory: what = "out of memory"; break;
    case Operation::kInternal: what = "internal error"; break;
  }
  if (failure.action != nullptr) what = failure.action;
  const std::string reason = failure.reason != nullptr             ? failure.reason
                             : failure.fault == IoFault::kHeldOpen ? heldOpenReason()
                             : failure.error == 0 ? "short write, nothing was written"
                                                  : systemReason(failure.error);
  // The log is opened again for each later bulletin.
  const char* again = failure.operation == Operation::kLogOpen && failure.subject != Subject::kPass1
                          ? " again"
                          : "";
  std::string line = std::string(kProgram) + what + shown(failure.path) + again + ": " + reason;
  if (failure.putBack) line += leftBehind(failure);
  return line;
}

std::string lockLeftDiagnostic(const std::string& lockPath, int error) {
  return std::string(kProgram) + "cannot remove lock file " + shown(lockPath) + ": " +
         systemReason(error) + "; the bulletins are new";
}

}  // namespace quorl
