#include "driver/run.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bulletin/bulletin_file.h"
#include "bulletin/run_lock.h"
#include "callerlog/caller_log.h"
#include "console/title_screen.h"
#include "console/usage_screen.h"
#include "driver/outcome.h"
#include "driver/pass.h"
#include "driver/pass_thread.h"
#include "driver/process.h"
#include "driver/runtime_error.h"
#include "io/base_name.h"
#include "quorl_platform.h"

namespace quorl {
namespace {

void writeLogProblem(Console& console, CallerLogProblem problem) {
  switch (problem) {
    case CallerLogProblem::kCannotOpen:
    case CallerLogProblem::kDamaged:
      console.setTextColour(2);
      console.writeText("\xFE");
      console.setTextColour(15);
      console.writeText(problem == CallerLogProblem::kCannotOpen ? " Error opening "
                                                                 : " Invalid structure for ");
      console.setTextColour(13);
      console.writeText("LASTCALL.BBS");
      return;
    case CallerLogProblem::kGone:
      console.setTextColour(4);
      console.writeText("\xFE Error opening LASTCALL.BBS");
      console.writeLineEnd();
      return;
  }
}

// Replacing the log would destroy the calls the bulletins are made from,
// a device (Windows' CON or NUL) takes a bulletin nowhere, and what the
// platform's rename refuses to replace (a folder; on Windows and DOS a
// read-only file) would fail a later bulletin after the earlier ones were
// written: access denied at the create of the bulletin that would, before
// any is written; and so would a path too long for the bulletin or its
// temporary file (DOS). The same file through any name or link counts, and so
// does the run lock, which is removed at the end.
[[nodiscard]] std::optional<RuntimeError> refuseUnfitBulletins(CallerLog& log,
                                                               const std::string& base,
                                                               const RunLock& turn,
                                                               FileSystem& fs) {
  for (const Pass& pass : passTable()) {
    std::string bulletin = base + pass.extension;
    const char* reason = nullptr;
    if (namesDevice(bulletin)) {
      reason = "it is a device, not a file";
    } else if (log.isTheLog(bulletin)) {
      reason = "it is the caller log itself";
    } else {
      switch (fs.obstacleToReplacing(bulletin)) {
        case ReplaceObstacle::kNone: break;
        case ReplaceObstacle::kFolder: reason = "it is a folder, not a file"; break;
        case ReplaceObstacle::kReadOnly:
          reason = "it is read-only: clear its read-only attribute";
          break;
        case ReplaceObstacle::kOthersInStickyFolder:
          reason =
              "it belongs to another user, in a folder where only a file's owner may replace it; "
              "have it removed, or keep the bulletins in a folder of the sysop's own";
          break;
      }
    }
    if (reason != nullptr)
      return RuntimeError{pass.subject, Operation::kBulletinCreate, accessDeniedError(),
                          std::move(bulletin), reason};
    // A path past the system's limit on length, the bulletin's or its
    // temporary's, would fail as a folder that is not there.
    if (const int error = fs.checkPathLength(bulletin); error != 0)
      return RuntimeError{pass.subject, Operation::kBulletinCreate, error, std::move(bulletin),
                          "the path is too long: it, or the temporary file written beside it, "
                          "would pass the system's limit on a path; shorten the folder's path"};
  }
  if (log.isTheLog(turn.path()))
    return RuntimeError{Subject::kPass1, Operation::kBulletinCreate, accessDeniedError(),
                        turn.path(), "it is the caller log itself"};
  return std::nullopt;
}

// What is wrong with a file at the lock's name that no run can take, and
// what the sysop does about it.
const char* refusedLockReason(RunLockState state) {
  switch (state) {
    case RunLockState::kOtherOwner:
      return "it belongs to another user; have it removed, or keep the bulletins in a folder "
             "that only their owner can write in";
    case RunLockState::kLink: return "it is a symbolic link; remove it";
    case RunLockState::kFolder: return "it is a folder, not a file; remove it";
    case RunLockState::kSpecialFile:
      return "it is not a regular file (a FIFO, a device or a socket); remove it";
    case RunLockState::kHardLink:
      return "it is another name of a file that has more than one (a hard link); remove this "
             "name, and the file keeps its others";
    case RunLockState::kHoldsData:
      return "it holds data, which a run's lock never does; move it elsewhere";
    case RunLockState::kOpenToOthers:
      return "other users may open it, which a run's lock never lets them; move it elsewhere";
    case RunLockState::kTaken:
    case RunLockState::kBusy: break;
  }
  return nullptr;
}

// Another run on the same base name finishes first. The lock lies beside
// the bulletins, so what keeps it from being made (no such folder, no
// right to write there) keeps the first bulletin from being made too: that
// runtime error, with the first bulletin named, as the sysop knows it. The
// lock file is named only where it is itself the problem: a file at its
// name that no run can take, refused at once, as waiting would not mend it.
[[nodiscard]] std::optional<RuntimeError> takeTurn(RunLock& turn, const std::string& base,
                                                   const std::string& firstBulletin) {
  RunLockState state = RunLockState::kBusy;
  if (const int error = turn.take(&state); error != 0)
    return RuntimeError{Subject::kPass1, Operation::kBulletinCreate, error, firstBulletin};
  if (state == RunLockState::kTaken) return std::nullopt;
  if (state == RunLockState::kBusy)
    return RuntimeError{Subject::kPass1, Operation::kRunLock, 0, base, busyLockReason()};
  return RuntimeError{Subject::kPass1, Operation::kRunLock, accessDeniedError(), turn.path(),
                      refusedLockReason(state)};
}

// A log that cannot be opened because no more files can be is the job's
// limit, not the log: the runtime error of too many open files.
[[nodiscard]] Outcome logNotOpened(const CallerLog& log, const std::string& logPath,
                                   Subject subject, bool first) {
  const CallerLog::Failure& failure = log.failure();
  if (failure.kind == CallerLog::Failure::Kind::kOpen && isTooManyOpenFiles(failure.error))
    return RuntimeError{subject, Operation::kLogOpen, failure.error, logPath};
  return first ? CallerLogProblem::kCannotOpen : CallerLogProblem::kGone;
}

// After a failure once some bulletins were put in place (the first
// `placed`, and the one at `failed` whose own move may have failed half
// way): each goes back to the old one, last first. With `keepNew` each new
// one keeps a name of its own meanwhile, so that the set can be tried
// again; *kept says whether all did. Gives what is left where putting
// back fails.
[[nodiscard]] std::optional<FailedPutBack> putBackOld(
    std::span<const std::unique_ptr<BulletinFile>> outs, const std::vector<std::string>& bulletins,
    std::size_t placed, int failedError, bool keepNew = false, bool* kept = nullptr) {
  FailedPutBack left;
  bool failed = false;
  bool allKept = true;
  for (std::size_t i = placed; i-- > 0;) {
    bool keptThis = false;
    auto failure = keepNew ? outs[i]->withdraw(&keptThis) : outs[i]->putBack();
    allKept = allKept && keptThis;
    if (!failure) continue;
    if (!failed) {
      left.error = failure->error;
      left.path = failure->path;
    }
    failed = true;
    left.left[i] = BulletinLeft::kNew;
    left.keptAt[i] = outs[i]->oldCopy();
  }
  if (kept != nullptr) *kept = allKept;
  if (placed < outs.size() && outs[placed]->targetEmpty()) {
    if (!failed) {
      left.error = failedError;
      left.path = bulletins[placed];
    }
    failed = true;
    left.left[placed] = BulletinLeft::kMissing;
    left.keptAt[placed] = outs[placed]->oldCopy();
  }
  if (!failed) return std::nullopt;
  return left;
}

void dropOldCopies(std::span<const std::unique_ptr<BulletinFile>> outs) {
  for (const std::unique_ptr<BulletinFile>& out : outs) out->dropOld();
}

void dropOldOnThread(void* out) { static_cast<BulletinFile*>(out)->dropOld(); }

// Last night's large bulletins, once the new set is in place: removing a
// name frees its pages, which takes the kernel a while for each, so the
// later two go on threads of their own beside the first. All are gone
// before the run goes on; one no thread could be had for goes in turn.
void dropOldCopiesBeside(std::span<const std::unique_ptr<BulletinFile>> outs) {
  PassThread threads[kPassCount - 1];
  bool onThread[kPassCount] = {};
  for (std::size_t i = 1; i < outs.size(); ++i)
    onThread[i] = threads[i - 1].start(dropOldOnThread, outs[i].get());
  for (std::size_t i = 0; i < outs.size(); ++i)
    if (!onThread[i]) outs[i]->dropOld();
  for (PassThread& thread : threads) thread.join();
}

// How one try of the whole set ended: all new, a failure, or another
// program held a bulletin open against its rename, with the set put back
// whole and the new ones kept for the next try.
struct Try {
  std::optional<RuntimeError> error;
  bool again = false;
};

// One try: the renames one after another, while a stop waits until the
// set is whole again, all new or all old.
[[nodiscard]] Try renameAll(std::span<const std::unique_ptr<BulletinFile>> outs,
                            const std::vector<std::string>& bulletins, FileSystem& fs,
                            FileHandle directory, const std::string& folder, bool large) {
  const std::span<const Pass> passes = passTable();
  const StopsHeld stopsHeld;
  for (std::size_t i = 0; i < outs.size(); ++i)
    if (auto failure = outs[i]->keepOld()) return {bulletinError(passes[i].subject, *failure)};
  std::optional<RuntimeError> error;
  std::size_t placed = 0;
  for (; placed < outs.size(); ++placed)
    if (auto failure = outs[placed]->replace()) {
      error = bulletinError(passes[placed].subject, *failure);
      break;
    }
  if (!error) {
    if (const int failed = fs.syncDirectory(directory); failed != 0)
      error = RuntimeError{passes.back().subject, Operation::kDirectorySync, failed, folder};
  }
  if (error) {
    // A holder is waited for with the set whole: what was renamed goes
    // back, and the old ones not reached keep their second names for the
    // next try. Anything else is not tried again.
    const bool held = placed < outs.size() && error->fault == IoFault::kHeldOpen;
    bool kept = false;
    error->putBack = putBackOld(outs, bulletins, placed, error->error, held, &kept);
    if (error->putBack) return {error};
    static_cast<void>(fs.syncDirectory(directory));
    if (held && kept) return {error, true};
    // Not waited for after all: the move's own words.
    if (held) error->fault = IoFault::kNone;
    // The old set is whole again: the second names of the bulletins not
    // reached go now, while a stop still waits for the set, which would
    // leave them behind.
    dropOldCopies(outs);
    return {error};
  }
  bulletinsInPlace();
  if (kPlatformThreads && large) {
    dropOldCopiesBeside(outs);
  } else {
    dropOldCopies(outs);
  }
  return {};
}

// The wait for bulletins that other programs hold open, which ends with
// the set whole.
[[nodiscard]] std::optional<RuntimeError> awaitHolders(const std::vector<std::string>& bulletins,
                                                       ReplaceWait& wait, FileSystem& fs) {
  std::size_t which = 0;
  const IoError error = fs.awaitReplaceable(bulletins, wait, &which);
  if (!error) return std::nullopt;
  if (which >= bulletins.size()) which = 0;
  RuntimeError held{passTable()[which].subject, Operation::kBulletinRename, error.code,
                    bulletins[which]};
  held.fault = error.fault;
  return held;
}

// Every bulletin is complete, and the log read again over the same extent
// has shown that the bytes the first read were the log's: only now is any
// put in place, all of them one after another, and then the directory
// synced once. The old ones keep a name of their own meanwhile, so that a
// failure on the way puts them back: either all three are new, or all
// three as they were. Where another program holds one open against its
// rename, the whole set is tried again after a pause, within the one wait
// the file system gives; a stop meanwhile finds it whole and old. Where
// the log was `large` enough for the passes side by side, last night's
// bulletins are as large, and their old copies go side by side too.
[[nodiscard]] Outcome putInPlace(std::span<const std::unique_ptr<BulletinFile>> outs,
                                 const std::vector<std::string>& bulletins, FileSystem& fs,
                                 bool large) {
  const std::span<const Pass> passes = passTable();
  // Each bulletin's own sync was started as the next was written; where
  // files to open are few, each was sealed as soon as it was written.
  // Elsewhere all are synced before any is named, so that a kill leaves
  // named temporaries for as short a time as it can, and the renames
  // follow at once.
  if (!fs.opensFewFiles()) {
    for (std::size_t i = 0; i < outs.size(); ++i)
      if (auto failure = outs[i]->syncData()) return bulletinError(passes[i].subject, *failure);
    for (std::size_t i = 0; i < outs.size(); ++i)
      if (auto failure = outs[i]->seal()) return bulletinError(passes[i].subject, *failure);
  }
  ReplaceWait wait;
  if (auto held = awaitHolders(bulletins, wait, fs)) return *held;
  // Opened before any rename, so that a folder that cannot be (one may
  // write in it but not read it) fails the run while the set is whole.
  const std::string folder = directoryPart(bulletins.back());
  FileHandle directory = kNoFile;
  if (const int error = fs.openDirectory(folder, &directory); error != 0)
    return RuntimeError{passes.back().subject, Operation::kDirectorySync, error, folder};
  struct Closer {
    FileSystem& fs;
    FileHandle directory;
    ~Closer() {
      if (directory != kNoFile) static_cast<void>(fs.close(directory));
    }
  } closer{fs, directory};
  for (;;) {
    Try done = renameAll(outs, bulletins, fs, directory, folder, large);
    if (!done.again) {
      if (done.error) return *done.error;
      return Finished{};
    }
    std::optional<RuntimeError> held;
    if (!fs.pauseForHeld(wait)) held = std::move(done.error);
    if (!held) held = awaitHolders(bulletins, wait, fs);
    if (held) {
      dropOldCopies(outs);
      return *held;
    }
  }
}

// A later pass run on a thread of its own beside the first: its own log,
// following what the first fixed, and its own bulletin; what became of it
// up to the check of its checksum, which waits for the first's, and after.
struct BesidePass {
  BesidePass(const Pass& pass, const std::string& logPath, BulletinFile& out, FileSystem& fs,
             const FileIdentity& logIdentity, std::span<const std::string> bulletins)
      : pass(pass),
        logPath(logPath),
        out(out),
        log(fs),
        header(firstBytes(pass)),
        logIdentity(logIdentity),
        bulletins(bulletins) {}

  const Pass& pass;
  const std::string& logPath;
  BulletinFile& out;
  CallerLog log;
  const std::string header;
  const FileIdentity logIdentity;
  std::span<const std::string> bulletins;
  std::atomic<bool>* stops = nullptr;  ///< by pass; set for those after a failed one
  std::size_t index = 0;               ///< in the pass table
  bool onThread = false;
  /// Never finished before the pass has run.
  Outcome lines = CallerLogProblem::kDamaged;
  Outcome end = Finished{};
};

// A later pass's start, in turn or beside the first: its bulletin created
// first, then the log opened again and held to what the first pass read.
[[nodiscard]] Outcome beginLaterPass(const Pass& pass, CallerLog& log, const std::string& logPath,
                                     BulletinFile& out, const LeftoverRules& rules) {
  if (auto failure = out.create(rules)) return bulletinError(pass.subject, *failure);
  if (!log.openCallerLog(logPath)) return logNotOpened(log, logPath, pass.subject, false);
  return takePassExtent(pass, log, logPath);
}

[[nodiscard]] Outcome besideLines(BesidePass& beside) {
  const Pass& pass = beside.pass;
  if (beside.onThread) beside.out.writtenBeside();
  if (Outcome begun = beginLaterPass(pass, beside.log, beside.logPath, beside.out,
                                     {beside.header, {&beside.logIdentity, 1}, beside.bulletins});
      !finished(begun))
    return begun;
  return writePassLines(pass, beside.log, beside.logPath, beside.out);
}

// A pass that fails stops the passes after it, whose outcomes the run no
// longer needs; those before it go on, as their own failure, if they meet
// one, comes first.
void stopLaterPasses(std::atomic<bool>* stops, std::size_t failed) {
  for (std::size_t i = failed + 1; i < kPassCount; ++i) stops[i].store(true);
}

void runBeside(void* context) {
  BesidePass& beside = *static_cast<BesidePass*>(context);
  beside.lines = besideLines(beside);
  if (finished(beside.lines))
    beside.end = endPass(beside.pass, beside.log, beside.logPath, beside.out);
  if (!finished(beside.lines) || !finished(beside.end)) stopLaterPasses(beside.stops, beside.index);
}

// The first pass's lines written on this thread while the later passes
// write theirs beside it, each reading the log through a handle of its
// own. The run's outcome is what it would be with the passes in turn: the
// failure of the first pass that fails, in their order; a pass stopped
// because an earlier one failed has none of its own. The later passes'
// checksums are compared with the first's once all have ended.
[[nodiscard]] Outcome writeBeside(CallerLog& log, const std::string& logPath,
                                  const std::string& base, std::span<const std::string> bulletins,
                                  std::span<std::unique_ptr<BulletinFile>> outs, FileSystem& fs) {
  const std::span<const Pass> passes = passTable();
  std::atomic<bool> stops[kPassCount] = {};
  std::unique_ptr<BesidePass> later[kPassCount - 1];
  PassThread threads[kPassCount - 1];
  const FileIdentity logIdentity = log.identityOfLog();
  for (std::size_t i = 1; i < kPassCount; ++i) {
    const Pass& pass = passes[i];
    outs[i] = std::make_unique<BulletinFile>(fs, base + pass.extension);
    later[i - 1] =
        std::make_unique<BesidePass>(pass, logPath, *outs[i], fs, logIdentity, bulletins);
    BesidePass& beside = *later[i - 1];
    beside.stops = stops;
    beside.index = i;
    beside.log.follow(log.firstRead());
    beside.log.stopWhen(&stops[i]);
    beside.onThread = true;
    if (!threads[i - 1].start(runBeside, &beside)) beside.onThread = false;
  }
  const Pass& first = passes.front();
  const Outcome firstLines = writePassLines(first, log, logPath, *outs[0]);
  Outcome firstEnd = Finished{};
  if (finished(firstLines)) {
    if (!log.checkUnchanged()) {
      firstEnd = logOutcome(first.subject, logPath, log.failure());
    } else {
      firstEnd = endPass(first, log, logPath, *outs[0]);
    }
  }
  if (!finished(firstLines) || !finished(firstEnd)) stopLaterPasses(stops, 0);
  // Where no thread could be had, the pass runs now, in turn.
  for (const std::unique_ptr<BesidePass>& beside : later)
    if (!beside->onThread && !stops[beside->index].load()) runBeside(beside.get());
  for (PassThread& thread : threads) thread.join();

  if (!finished(firstLines)) return firstLines;
  if (!finished(firstEnd)) return firstEnd;
  for (const std::unique_ptr<BesidePass>& beside : later) {
    // Every pass before it has finished, so none stopped it.
    CallerLog& own = beside->log;
    if (!finished(beside->lines)) {
      log.keepFailure(own.failure());
      return beside->lines;
    }
    // The same bytes as the first pass read, or the bulletins would differ.
    if (!own.checkSameAs(log.extentChecksum())) {
      log.keepFailure(own.failure());
      return logOutcome(beside->pass.subject, logPath, own.failure());
    }
    if (!finished(beside->end)) return beside->end;
  }
  return Finished{};
}

// The first pass's lines and end, then each later pass in turn.
[[nodiscard]] Outcome writeInTurn(CallerLog& log, const std::string& logPath,
                                  const std::string& base, std::span<const std::string> bulletins,
                                  std::span<std::unique_ptr<BulletinFile>> outs, FileSystem& fs) {
  const std::span<const Pass> passes = passTable();
  for (const Pass& pass : passes) {
    const bool first = &pass == &passes.front();
    std::unique_ptr<BulletinFile>& made = outs[&pass - passes.data()];
    if (!first) {
      made = std::make_unique<BulletinFile>(fs, base + pass.extension);
      const std::string header = firstBytes(pass);
      const FileIdentity logIdentity = log.identityOfLog();
      if (Outcome begun =
              beginLaterPass(pass, log, logPath, *made, {header, {&logIdentity, 1}, bulletins});
          !finished(begun))
        return begun;
    }
    BulletinFile& out = *made;
    if (Outcome lines = writePassLines(pass, log, logPath, out); !finished(lines)) return lines;
    // The same bytes as the first pass read, or the bulletins would differ.
    if (!log.checkUnchanged()) return logOutcome(pass.subject, logPath, log.failure());
    if (Outcome end = endPass(pass, log, logPath, out); !finished(end)) return end;
    if (fs.opensFewFiles()) {
      if (auto failure = out.seal()) return bulletinError(pass.subject, *failure);
    }
  }
  return Finished{};
}

// The one place the log is opened. The order of open and create is what
// the sysop sees when both would fail. The first open comes before any
// bulletin, so a missing log never creates one and the log is never taken
// for a bulletin. Later passes create their bulletin first and then open
// the log again, so a bulletin that cannot be created is reported as such
// even when the log has gone too (the log is "gone" only when it alone
// fails). Runs on the same base name take turns, from before the first
// bulletin to after the last, so a set is always one run's. The first pass
// fixes the log's file and extent before any later one begins; where the
// log is large enough to gain by it, the later passes then run beside the
// first. No bulletin is put in place before all three are written.
[[nodiscard]] Outcome runPasses(CallerLog& log, const std::string& logPath, const std::string& base,
                                FileSystem& fs) {
  RunLock turn(fs, base);
  const std::vector<std::string> bulletins = bulletinPaths(base);
  // Each pass's bulletin, finished and waiting for the others (on the
  // heap: a run may have a small stack).
  std::unique_ptr<BulletinFile> outs[kPassCount];
  const Pass& first = passTable().front();
  outs[0] = std::make_unique<BulletinFile>(fs, base + first.extension);
  // What is surely a leftover of this bulletin, and what never is.
  const std::string header = firstBytes(first);
  if (!log.openCallerLog(logPath)) return logNotOpened(log, logPath, first.subject, true);
  if (auto refused = refuseUnfitBulletins(log, base, turn, fs)) return *refused;
  if (auto refused = takeTurn(turn, base, bulletins.front())) return *refused;
  const FileIdentity opened = log.identityOfLog();
  if (auto failure = outs[0]->create({header, {&opened, 1}, bulletins}))
    return bulletinError(first.subject, *failure);
  if (Outcome taken = takePassExtent(first, log, logPath); !finished(taken)) return taken;
  // Where there are no threads, nothing of the passes side by side is built.
  const bool beside =
      kPlatformThreads && !fs.opensFewFiles() && log.firstRead().extent >= fs.overlapFrom();
  if (Outcome written = beside ? writeBeside(log, logPath, base, bulletins, outs, fs)
                               : writeInTurn(log, logPath, base, bulletins, outs, fs);
      !finished(written))
    return written;
  Outcome placed = putInPlace(outs, bulletins, fs, beside);
  // The bulletins are in place, so the run has done its work whatever
  // happens to the lock now; a lock file left is said, not failed on.
  if (auto* done = std::get_if<Finished>(&placed); done != nullptr) {
    if (const int error = turn.giveBack(); error != 0) {
      done->lockLeft = turn.path();
      done->lockError = error;
    }
  }
  return placed;
}

// The runtime error's line, diagnostic and status, for every failure that
// ends a run with one. The console line is left out where the console
// itself has just failed to finish.
int reportRuntimeError(const RuntimeError& error, Console* console, Diagnostics& diagnostics) {
  const int number = reportedNumber(error);
  if (console != nullptr) {
    char line[kRuntimeErrorLineRoom];
    const int length = formatRuntimeErrorLine(line, number, error.subject, error.operation, "");
    console->writeText(std::string_view(line, static_cast<std::size_t>(length)));
    console->writeLineEnd();
    // The console itself is gone; the status and the diagnostic still tell.
    static_cast<void>(console->takeFailure());
  }
  diagnostics.report(runtimeErrorDiagnostic(error));
  return number;
}

// A base name must end in a file name, not in a folder or a drive, or the
// bulletins would be hidden files named only by their extension; and one
// the platform's file names can hold unchanged, or they would not be where
// the sysop looks for them.
bool argumentsFit(std::span<const std::string> arguments) {
  return arguments.size() == 2 && !arguments[0].empty() && !arguments[1].empty() &&
         fileNameStart(arguments[1]) < arguments[1].size() &&
         baseNameFault(arguments[1]) == nullptr;
}

}  // namespace

int performRun(std::span<const std::string> arguments, Console& console, FileSystem& fs,
               Diagnostics& diagnostics) {
  // Each failure's console line comes first, then the diagnostic. The exit
  // status of the usage screen and the log's lines already tells the
  // scheduler what happened; a console that cannot show them must not turn
  // it into a write error.
  if (!argumentsFit(arguments)) {
    showUsageScreen(console);
    static_cast<void>(console.takeFailure());
    diagnostics.report((arguments.size() != 2 ? usageDiagnostic(arguments.size())
                                              : argumentDiagnostic(arguments[0], arguments[1])) +
                       usageReference());
    return kStatusUsage;
  }
  const std::string& logPath = arguments[0];
  CallerLog log(fs);
  const Outcome outcome = runPasses(log, logPath, arguments[1], fs);
  if (const auto* error = std::get_if<RuntimeError>(&outcome))
    return reportRuntimeError(*error, &console, diagnostics);
  if (const auto* problem = std::get_if<CallerLogProblem>(&outcome)) {
    writeLogProblem(console, *problem);
    static_cast<void>(console.takeFailure());
    diagnostics.report(callerLogDiagnostic(logPath, *problem, log.failure()));
    return kStatusCallerLogProblem;
  }
  if (const auto* done = std::get_if<Finished>(&outcome); done != nullptr && done->lockError != 0)
    diagnostics.report(lockLeftDiagnostic(done->lockLeft, done->lockError));
  // The bulletins are all in place: whatever the console does now, the
  // status says so.
  showTitleScreen(console);
  static_cast<void>(console.takeFailure());
  return kStatusSuccess;
}

int performRunThenFinish(std::span<const std::string> arguments, Console& console, FileSystem& fs,
                         Diagnostics& diagnostics) {
  const int status = performRun(arguments, console, fs, diagnostics);
  // A failed run's status and diagnostic are already what they are, and a
  // successful one's bulletins are in place: the console's last writes
  // change neither.
  console.finish();
  static_cast<void>(console.takeFailure());
  return status;
}

}  // namespace quorl
