#include "driver/run.h"

#include <cstdio>

#include "bulletin/bulletin_file.h"
#include "bulletin/bulletin_writer.h"
#include "callerlog/caller_log.h"
#include "console/title_screen.h"
#include "console/usage_screen.h"

namespace quorl {
namespace {

struct Pass {
  const char* extension;
  Subject subject;
  const BulletinWriter& (*writer)();
};

constexpr Pass kPasses[] = {
    {".ANS", Subject::kPass1, ansiBulletinWriter},
    {".ASC", Subject::kPass2, textBulletinWriter},
    {".AVT", Subject::kPass3, avatarBulletinWriter},
};

enum class LogProblem { kNone, kOpen, kInvalid, kReopen };

void writeLogProblem(Console& console, LogProblem problem) {
  switch (problem) {
    case LogProblem::kNone:
      return;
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

// One bulletin: header, a line per caller with a nonzero speed, footer. The
// file replaces the old bulletin only once it is complete.
LogProblem runPass(const Pass& pass, bool first, const std::string& logPath,
                   const std::string& base, CallerLog& log, FileSystem& fs) {
  BulletinFile out(fs, base + pass.extension, pass.subject);
  log.subject = pass.subject;
  if (!first && openCallerLog(log, logPath) != LogStatus::kOk)
    return LogProblem::kReopen;
  const BulletinWriter& writer = pass.writer();
  writer.writeHeader(out);
  CallerRecord record;
  while (!atEndOfLog(log)) {
    if (readCallerRecord(log, record) != LogStatus::kOk)
      return LogProblem::kInvalid;
    if (record.speed() != 0) writer.writeCallerLine(out, makeCallerColumns(record));
  }
  writer.writeFooter(out);
  closeCallerLog(log);
  out.commit();
  return LogProblem::kNone;
}

LogProblem runPasses(const std::string& logPath, const std::string& base,
                     FileSystem& fs) {
  CallerLog log(fs);
  if (openCallerLog(log, logPath) != LogStatus::kOk) return LogProblem::kOpen;
  bool first = true;
  for (const Pass& pass : kPasses) {
    if (LogProblem problem = runPass(pass, first, logPath, base, log, fs);
        problem != LogProblem::kNone)
      return problem;
    first = false;
  }
  return LogProblem::kNone;
}

void writeRuntimeError(Console& console, const IoFailure& failure) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.",
                runtimeErrorNumber(failure),
                static_cast<unsigned>(failure.subject),
                static_cast<unsigned>(failure.operation));
  console.writeText(line);
  console.writeLineEnd();
}

}  // namespace

int runProgram(std::span<const std::string> arguments, Console& console,
               FileSystem& fs) {
  try {
    if (arguments.size() != 2) {
      showUsageScreen(console);
      return kStatusUsage;
    }
    LogProblem problem = runPasses(arguments[0], arguments[1], fs);
    if (problem != LogProblem::kNone) {
      writeLogProblem(console, problem);
      return kStatusCallerLogProblem;
    }
    showTitleScreen(console);
    return kStatusSuccess;
  } catch (const IoFailure& failure) {
    try {
      writeRuntimeError(console, failure);
    } catch (const IoFailure&) {
      // The console itself is gone; the status still tells.
    }
    return runtimeErrorNumber(failure);
  }
}

}  // namespace quorl
