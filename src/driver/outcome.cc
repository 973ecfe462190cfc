#include "driver/outcome.h"

#include <cstdio>

namespace quorl {

int formatRuntimeErrorLine(char (&line)[kRuntimeErrorLineRoom], int number, Subject subject,
                           Operation operation, const char* end) {
  const int length =
      std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.%s", number,
                    static_cast<unsigned>(subject), static_cast<unsigned>(operation), end);
  return length < 0 ? 0 : length < static_cast<int>(sizeof line) ? length : sizeof line - 1;
}

Outcome logOutcome(Subject subject, const std::string& logPath, const CallerLog::Failure& failure) {
  using Kind = CallerLog::Failure::Kind;
  switch (failure.kind) {
    case Kind::kLength:
      return RuntimeError{subject, Operation::kLogEndTest, failure.error, logPath};
    // Learnt beside the length and reported at the same place, in words of its own.
    case Kind::kIdentity:
      return RuntimeError{subject, Operation::kLogEndTest,        failure.error, logPath,
                          nullptr, "cannot identify the file at "};
    case Kind::kClose: return RuntimeError{subject, Operation::kLogClose, failure.error, logPath};
    default: return CallerLogProblem::kDamaged;
  }
}

RuntimeError bulletinError(Subject subject, const BulletinFile::Failure& failure) {
  using Step = BulletinFile::Step;
  Operation operation = Operation::kBulletinCreate;
  switch (failure.step) {
    case Step::kCreate: operation = Operation::kBulletinCreate; break;
    case Step::kWrite: operation = Operation::kBulletinWrite; break;
    case Step::kSync: operation = Operation::kBulletinSync; break;
    case Step::kClose: operation = Operation::kBulletinClose; break;
    case Step::kRename: operation = Operation::kBulletinRename; break;
    case Step::kDirectorySync: operation = Operation::kDirectorySync; break;
  }
  RuntimeError error{subject, operation, failure.error, failure.path, failure.reason};
  error.fault = failure.fault;
  return error;
}

RuntimeError consoleError(const Console::Failure& failure) {
  return {Subject::kConsole,
          failure.step == Console::Failure::Step::kPause ? Operation::kConsolePause
                                                         : Operation::kConsoleWrite,
          failure.error};
}

}  // namespace quorl
