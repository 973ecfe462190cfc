#include "driver/run.h"

#include <cstdio>

#include "callerlog/caller_log.h"
#include "console/title_screen.h"
#include "console/usage_screen.h"
#include "driver/pass.h"
#include "driver/runtime_error.h"

namespace quorl {
namespace {

enum class LogProblem { kNone, kOpen, kInvalid, kReopen };

void writeLogProblem(Console& console, LogProblem problem) {
  switch (problem) {
    case LogProblem::kNone: return;
    case LogProblem::kOpen:
    case LogProblem::kInvalid:
      console.setTextColour(2);
      console.writeText("\xFE");
      console.setTextColour(15);
      console.writeText(problem == LogProblem::kOpen ? " Error opening "
                                                     : " Invalid structure for ");
      console.setTextColour(13);
      console.writeText("LASTCALL.BBS");
      return;
    case LogProblem::kReopen:
      console.setTextColour(4);
      console.writeText("\xFE Error opening LASTCALL.BBS");
      console.writeLineEnd();
      return;
  }
}

// Replacing the log would destroy the calls the bulletins are made from:
// access denied at the create of the bulletin that would, before any is
// written. The same file through any name or link counts.
void refuseLogAsBulletin(CallerLog& log, const std::string& base) {
  for (const Pass& pass : passTable()) {
    const std::string bulletin = base + pass.extension;
    if (log.isTheLog(bulletin))
      throw IoFailure{pass.subject, Operation::kBulletinCreate, accessDeniedError(), bulletin,
                      "it is the caller log itself"};
  }
}

LogProblem runPasses(CallerLog& log, const std::string& logPath, const std::string& base,
                     FileSystem& fs) {
  if (!log.openCallerLog(logPath)) return LogProblem::kOpen;
  refuseLogAsBulletin(log, base);
  for (const Pass& pass : passTable()) {
    switch (runPass(pass, log, logPath, base, fs)) {
      case PassEnd::kFinished: break;
      case PassEnd::kReopenFailed: return LogProblem::kReopen;
      case PassEnd::kInvalidRecord: return LogProblem::kInvalid;
    }
  }
  return LogProblem::kNone;
}

void writeRuntimeError(Console& console, const IoFailure& failure) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.", runtimeErrorNumber(failure),
                static_cast<unsigned>(failure.subject), static_cast<unsigned>(failure.operation));
  console.writeText(line);
  console.writeLineEnd();
}

// A base name must end in a file name, or the bulletins would be hidden
// files named only by their extension.
bool argumentsFit(std::span<const std::string> arguments) {
  return arguments.size() == 2 && !arguments[0].empty() && !arguments[1].empty() &&
         arguments[1].back() != '/';
}

// The exit status already tells the scheduler what happened; a console that
// cannot show the message must not turn it into a write error.
template <typename Show>
void showIfPossible(Show show) {
  try {
    show();
  } catch (const IoFailure&) {
  }
}

}  // namespace

int runProgram(std::span<const std::string> arguments, Console& console, FileSystem& fs,
               Diagnostics& diagnostics) {
  // Each failure's console line comes first, then the diagnostic.
  try {
    if (!argumentsFit(arguments)) {
      showIfPossible([&] { showUsageScreen(console); });
      diagnostics.report(arguments.size() != 2 ? usageDiagnostic(arguments.size())
                                               : argumentDiagnostic(arguments[0], arguments[1]));
      return kStatusUsage;
    }
    CallerLog log(fs);
    LogProblem problem = runPasses(log, arguments[0], arguments[1], fs);
    if (problem != LogProblem::kNone) {
      showIfPossible([&] { writeLogProblem(console, problem); });
      diagnostics.report(
          callerLogDiagnostic(arguments[0], log.failure(), problem == LogProblem::kReopen));
      return kStatusCallerLogProblem;
    }
    showTitleScreen(console);
    return kStatusSuccess;
  } catch (const IoFailure& failure) {
    try {
      writeRuntimeError(console, failure);
    } catch (const IoFailure&) {
      // The console itself is gone; the status and the diagnostic still tell.
    }
    diagnostics.report(ioFailureDiagnostic(failure));
    return runtimeErrorNumber(failure);
  }
}

int runProgram(std::span<const std::string> arguments, Console& console, FileSystem& fs) {
  struct Unheard final : Diagnostics {
    void report(std::string_view) override {}
  } unheard;
  return runProgram(arguments, console, fs, unheard);
}

int runThenFinish(std::span<const std::string> arguments, Console& console, FileSystem& fs,
                  Diagnostics& diagnostics, const std::function<void()>& finish) {
  int status = runProgram(arguments, console, fs, diagnostics);
  try {
    finish();
  } catch (const IoFailure& failure) {
    if (status == kStatusSuccess) {
      status = runtimeErrorNumber(failure);
      diagnostics.report(ioFailureDiagnostic(failure));
    }
  }
  return status;
}

}  // namespace quorl
