// The line on standard error that says what failed, beside the console line
// each failure has always had: in process through a file system that fails
// where a test wants, and on the built program with both streams in pipes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "callerlog/caller_record.h"
#include "console/usage_screen.h"
#include "driver/run.h"
#include "fixtures/caller_log_bytes.h"
#include "support/cp437_glyphs.h"
#include "support/faulty_file_system.h"
#include "support/memory_console.h"
#include "support/memory_diagnostics.h"
#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

namespace quorl::testing {
namespace {

// "{dir}" in an expected line stands for the run's scratch directory.
std::string inDirectory(std::string text, const std::string& dir) {
  // The search starts again from the front after a replacement, so several marks are handled, but
  // a directory whose own name held "{dir}" would keep the loop going forever. The 5 is the length
  // of the mark: with "/tmp/a", "{dir}/OUT.ANS" becomes "/tmp/a/OUT.ANS".
  for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir);
  return text;
}

// The expected screen is drawn by the same showUsageScreen, so comparing with it proves that the
// screen was shown, not that its wording is right.
std::string usageScreenText() {
  MemoryConsole console;
  showUsageScreen(console);
  return console.transcript();
}

// The console line is left open here, without CR LF, and so is the next one. The space after \xFE
// also ends the hex escape; the E of "Error" would otherwise be read as another hex digit.
const std::string kCannotOpenLine = "\xFE Error opening LASTCALL.BBS";
const std::string kDamagedLine = "\xFE Invalid structure for LASTCALL.BBS";
// The same words as kCannotOpenLine but with the line ended: the tests expect this form when the
// log opened for the first pass and cannot be opened again for the second.
const std::string kGoneLine = "\xFE Error opening LASTCALL.BBS\r\n";
// A marker compared by content, so a row cannot ask for a log that holds exactly these bytes.
const std::string kNoLog = "(none)";

// The test turns a fault with an error of 0 or more into failCall, and one below 0 into
// shortWrite. The latter takes just nth, so op has no effect there and should be kWrite to keep
// the row honest.
struct Fault {
  FsOp op;
  int nth;    // which call of op fails, from 1
  int error;  // -1: a write that writes nothing
};

struct Row {
  const char* what;
  std::string logBytes;  // kNoLog: no log file
  // Left empty, no failure is arranged, and the row's outcome comes from the log bytes or the base
  // name alone.
  std::optional<Fault> fault;
  std::string out;  // the console's transcript
  std::string err;  // the one diagnostic line
  int status;
  // Last, and with a default, so that a row may stop after its status. The row that sets it names
  // a directory that does not exist and has a line end in its name, which the diagnostic must show
  // as \x0A to stay on one line.
  std::string baseName = "OUT";
};

// A two-record log makes one write per bulletin, and these calls per pass:
// open the log (pass 1 before its bulletin, later ones after), create,
// learn the length twice, read, close the log, then write. After the last
// pass, each bulletin's sync and close, then the three renames and the sync
// of their directory.
TEST(DiagnosticsTest, EachFailureHasItsConsoleLineAndOneDiagnostic) {
  const std::string log = numberedCallerLog(2);
  // clang-format off
  const Row rows[] = {
      {"log missing", kNoLog, {}, kCannotOpenLine,
       "quorl: cannot open {dir}/LASTCALL.BBS: No such file or directory", 1},
      {"log not readable", log, Fault{FsOp::kOpenForReading, 1, EACCES}, kCannotOpenLine,
       "quorl: cannot open {dir}/LASTCALL.BBS: Permission denied", 1},
      {"read fails", log, Fault{FsOp::kRead, 1, EIO}, kDamagedLine,
       "quorl: cannot read {dir}/LASTCALL.BBS: Input/output error", 1},
      {"partial record after two", log + "abc", {}, kDamagedLine,
       "quorl: {dir}/LASTCALL.BBS: 3 bytes after record 2, the last whole one", 1},
      {"one byte, no whole record", "x", {}, kDamagedLine,
       "quorl: {dir}/LASTCALL.BBS: 1 byte, less than a whole record", 1},
      {"reopen for the .ASC", log, Fault{FsOp::kOpenForReading, 2, ENOENT}, kGoneLine,
       "quorl: cannot open {dir}/LASTCALL.BBS again: No such file or directory", 1},
      {"create .ANS", log, Fault{FsOp::kCreateExclusive, 1, ENOENT},
       "Runtime error 003 at 0001:0201.\r\n",
       "quorl: cannot create {dir}/OUT.ANS: No such file or directory", 3},
      {"create .ASC", log, Fault{FsOp::kCreateExclusive, 2, EACCES},
       "Runtime error 005 at 0002:0201.\r\n", "quorl: cannot create {dir}/OUT.ASC: Permission denied",
       5},
      {"create .AVT", log, Fault{FsOp::kCreateExclusive, 3, EMFILE},
       "Runtime error 004 at 0003:0201.\r\n", "quorl: cannot create {dir}/OUT.AVT: Too many open files",
       4},
      {"end test", log, Fault{FsOp::kSize, 1, EIO}, "Runtime error 100 at 0001:0103.\r\n",
       "quorl: cannot test the end of {dir}/LASTCALL.BBS: Input/output error", 100},
      {"which file the log is, at the first open", log, Fault{FsOp::kIdentity, 1, EIO},
       kCannotOpenLine, "quorl: cannot identify the file at {dir}/LASTCALL.BBS: Input/output error",
       1},
      {"which file the log is, in the second pass", log, Fault{FsOp::kIdentity, 2, EIO},
       "Runtime error 100 at 0002:0103.\r\n",
       "quorl: cannot identify the file at {dir}/LASTCALL.BBS: Input/output error", 100},
      {"close of the log after the .ASC", log, Fault{FsOp::kClose, 2, EIO},
       "Runtime error 100 at 0002:0104.\r\n",
       "quorl: cannot close {dir}/LASTCALL.BBS: Input/output error", 100},
      {"write .ANS", log, Fault{FsOp::kWrite, 1, ENOSPC}, "Runtime error 101 at 0001:0202.\r\n",
       "quorl: cannot write {dir}/OUT.ANS: No space left on device", 101},
      {"write of nothing, .AVT", log, Fault{FsOp::kWrite, 3, -1},
       "Runtime error 101 at 0003:0202.\r\n",
       "quorl: cannot write {dir}/OUT.AVT: short write, nothing was written", 101},
      {"sync .ASC", log, Fault{FsOp::kSync, 2, EIO}, "Runtime error 101 at 0002:0203.\r\n",
       "quorl: cannot sync {dir}/OUT.ASC: Input/output error", 101},
      {"close .ANS", log, Fault{FsOp::kClose, 4, EIO}, "Runtime error 101 at 0001:0204.\r\n",
       "quorl: cannot close {dir}/OUT.ANS: Input/output error", 101},
      {"rename .AVT", log, Fault{FsOp::kRename, 3, EISDIR}, "Runtime error 005 at 0003:0205.\r\n",
       "quorl: cannot rename the new file to {dir}/OUT.AVT: Is a directory", 5},
      {"sync the directory", log, Fault{FsOp::kSyncDirectory, 1, EIO},
       "Runtime error 101 at 0003:0206.\r\n", "quorl: cannot sync directory {dir}: Input/output error",
       101},
      {"line end in the base name", log, {}, "Runtime error 003 at 0001:0201.\r\n",
       "quorl: cannot create {dir}/new\\x0Aline/OUT.ANS: No such file or directory", 3,
       "new\nline/OUT"},
      // The lock is made first, beside the bulletins; the sysop knows the
      // bulletin, and its folder is what is wrong.
      {"lock in a folder that cannot be written", log, Fault{FsOp::kLockRun, 1, EACCES},
       "Runtime error 005 at 0001:0201.\r\n",
       "quorl: cannot create {dir}/OUT.ANS: Permission denied", 5},
      {"lock on a full disk", log, Fault{FsOp::kLockRun, 1, ENOSPC},
       "Runtime error 101 at 0001:0201.\r\n",
       "quorl: cannot create {dir}/OUT.ANS: No space left on device", 101},
      // No more files to open is the job's limit, not the log's fault.
      {"first open of the log, no more files", log, Fault{FsOp::kOpenForReading, 1, EMFILE},
       "Runtime error 004 at 0001:0101.\r\n",
       "quorl: cannot open {dir}/LASTCALL.BBS: Too many open files", 4},
      {"reopen for the .AVT, no more files", log, Fault{FsOp::kOpenForReading, 3, EMFILE},
       "Runtime error 004 at 0003:0101.\r\n",
       "quorl: cannot open {dir}/LASTCALL.BBS again: Too many open files", 4},
      {"reopen for the .ASC, none in the system", log, Fault{FsOp::kOpenForReading, 2, ENFILE},
       "Runtime error 004 at 0002:0101.\r\n",
       "quorl: cannot open {dir}/LASTCALL.BBS again: Too many open files in system", 4},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScopedTempDir dir;
    if (row.logBytes != kNoLog) writeFile(dir.file("LASTCALL.BBS"), row.logBytes);
    FaultyFileSystem fs;
    if (row.fault && row.fault->error < 0) fs.shortWrite(row.fault->nth);
    if (row.fault && row.fault->error >= 0)
      fs.failCall(row.fault->op, row.fault->nth, row.fault->error);
    MemoryConsole console;
    MemoryDiagnostics diagnostics;
    const std::vector<std::string> arguments = {dir.file("LASTCALL.BBS"), dir.file(row.baseName)};
    EXPECT_EQ(performRun(arguments, console, fs, diagnostics), row.status);
    EXPECT_EQ(console.transcript(), row.out);
    EXPECT_EQ(diagnostics.lines(), std::vector<std::string>{inDirectory(row.err, dir.path())});
  }
}

TEST(DiagnosticsTest, WrongArgumentCountSaysHowMany) {
  for (std::size_t count : {0, 1, 3, 4}) {
    SCOPED_TRACE(std::to_string(count) + " arguments");
    FaultyFileSystem fs;
    MemoryConsole console;
    MemoryDiagnostics diagnostics;
    const std::vector<std::string> arguments(count, "LASTCALL.BBS");
    EXPECT_EQ(performRun(arguments, console, fs, diagnostics), kStatusUsage);
    EXPECT_EQ(console.transcript(), usageScreenText());
    EXPECT_EQ(diagnostics.lines(),
              std::vector<std::string>{"quorl: expected 2 arguments (CALLER-LOG BASE-NAME), got " +
                                       std::to_string(count) + "; see man quorl"});
  }
}

// The two refusals whose system error code would mislead: a log that is no
// file (a FIFO here) and a bulletin that would replace the log.
TEST(DiagnosticsTest, RefusedLogsSayWhyInTheProgramsWords) {
  ScopedTempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("FIFO").c_str(), 0600), 0);
  writeFile(dir.file("CALLS.ANS"), numberedCallerLog(2));
  struct Refusal {
    const char* what;
    std::string log, base, out, err;
    int status;
  } const rows[] = {
      {"FIFO", dir.file("FIFO"), dir.file("OUT"), kCannotOpenLine,
       "quorl: cannot open " + dir.file("FIFO") + ": not a regular file", 1},
      {"log as the .ANS", dir.file("CALLS.ANS"), dir.file("CALLS"),
       "Runtime error 005 at 0001:0201.\r\n",
       "quorl: cannot create " + dir.file("CALLS.ANS") + ": it is the caller log itself", 5},
  };
  for (const Refusal& row : rows) {
    SCOPED_TRACE(row.what);
    FaultyFileSystem fs;
    MemoryConsole console;
    MemoryDiagnostics diagnostics;
    const std::vector<std::string> arguments = {row.log, row.base};
    EXPECT_EQ(performRun(arguments, console, fs, diagnostics), row.status);
    EXPECT_EQ(console.transcript(), row.out);
    EXPECT_EQ(diagnostics.lines(), std::vector<std::string>{row.err});
  }
}

// The platform's file system, except that the log's length is one record
// more than the file holds, as when the log is cut between the end test and
// the read.
class LengthOneRecordTooLong final : public FileSystem {
 public:
  IoError openForReading(const std::string& path, FileHandle* file) override {
    return real_.openForReading(path, file);
  }
  int read(FileHandle file, void* buffer, std::size_t size, std::size_t* got) override {
    return real_.read(file, buffer, size, got);
  }
  int size(FileHandle file, std::uint64_t* bytes) override {
    int error = real_.size(file, bytes);
    *bytes += kRecordSize;
    return error;
  }
  int createExclusive(const std::string& path, FileHandle* file) override {
    return real_.createExclusive(path, file);
  }
  int write(FileHandle file, const void* bytes, std::size_t size, std::size_t* written) override {
    return real_.write(file, bytes, size, written);
  }
  int sync(FileHandle file) override { return real_.sync(file); }
  int close(FileHandle file) override { return real_.close(file); }
  IoError rename(const std::string& from, const std::string& to) override {
    return real_.rename(from, to);
  }
  IoError linkFile(const std::string& existing, const std::string& path) override {
    return real_.linkFile(existing, path);
  }
  int moveAside(const std::string& from, const std::string& path) override {
    return real_.moveAside(from, path);
  }
  int remove(const std::string& path) override { return real_.remove(path); }
  ReplaceObstacle obstacleToReplacing(const std::string& path) override {
    return real_.obstacleToReplacing(path);
  }
  int openDirectory(const std::string& path, FileHandle* directory) override {
    return real_.openDirectory(path, directory);
  }
  int syncDirectory(FileHandle directory) override { return real_.syncDirectory(directory); }
  int sameFile(FileHandle file, const std::string& path, bool* same) override {
    return real_.sameFile(file, path, same);
  }
  int identity(FileHandle file, FileIdentity* identity) override {
    return real_.identity(file, identity);
  }
  IoError openUnfollowed(const std::string& path, FileHandle* file) override {
    return real_.openUnfollowed(path, file);
  }
  int ownedByUser(FileHandle file, bool* owned) override { return real_.ownedByUser(file, owned); }
  int lockRun(const std::string& path, FileHandle* lock, RunLockState* state) override {
    return real_.lockRun(path, lock, state);
  }
  int unlockRun(const std::string& path, FileHandle lock) override {
    return real_.unlockRun(path, lock);
  }
  void waitForOtherRun() override { real_.waitForOtherRun(); }
  int duplicate(FileHandle file, FileHandle* copy) override { return real_.duplicate(file, copy); }
  void waitForWriter() override {}
  IoError createTemporary(const std::string& target, FileHandle* file) override {
    return real_.createTemporary(target, file);
  }
  int nameTemporary(FileHandle file, const std::string& path) override {
    return real_.nameTemporary(file, path);
  }
  int lockExclusive(FileHandle file, bool* locked) override {
    return real_.lockExclusive(file, locked);
  }
  int visitNames(const std::string& directory, std::string_view pattern,
                 quorl::NameVisitor& visitor) override {
    return real_.visitNames(directory, pattern, visitor);
  }

 private:
  // A reference to the platform's object, not an owned copy, so that object must outlive this one.
  FileSystem& real_ = platformFileSystem();
};

TEST(DiagnosticsTest, LogEndingShortOfItsLengthSaysWhere) {
  ScopedTempDir dir;
  writeFile(dir.file("LASTCALL.BBS"), numberedCallerLog(2));
  LengthOneRecordTooLong fs;
  MemoryConsole console;
  MemoryDiagnostics diagnostics;
  const std::vector<std::string> arguments = {dir.file("LASTCALL.BBS"), dir.file("OUT")};
  EXPECT_EQ(performRun(arguments, console, fs, diagnostics), kStatusCallerLogProblem);
  EXPECT_EQ(console.transcript(), kDamagedLine);
  EXPECT_EQ(diagnostics.lines(),
            std::vector<std::string>{"quorl: " + dir.file("LASTCALL.BBS") +
                                     ": ended after 2 whole records, short of its length"});
}

// A memory console that fails one kind of call: every write, as when
// standard output is gone, or the pause, as when the clock cannot be read.
class FailingConsole final : public MemoryConsole {
 public:
  // kNothing makes this behave as a plain MemoryConsole, so that a table can mix failing and
  // working rows with one console type.
  enum class Fails { kWrites, kPause, kFinish, kNothing };
  explicit FailingConsole(Fails fails) : fails_(fails) {}

 protected:
  Result doWriteText(std::string_view bytes) override {
    // A Result that holds a Failure counts as true, an empty one as success. failWrite() depends
    // on fails_ alone, so asking twice gives the same answer. On failure the base is not called,
    // and the bytes stay out of the transcript.
    return failWrite() ? failWrite() : MemoryConsole::doWriteText(bytes);
  }
  Result doWriteLineEnd() override {
    return failWrite() ? failWrite() : MemoryConsole::doWriteLineEnd();
  }
  Result doShowCells(const ScreenCells& cells) override {
    return failWrite() ? failWrite() : MemoryConsole::doShowCells(cells);
  }
  Result doPause(int milliseconds) override {
    // EINVAL is what gives the expected diagnostic its "Invalid argument". Writes still work in
    // this mode, so the runtime error line can reach the transcript.
    if (fails_ == Fails::kPause) return Failure{Failure::Step::kPause, EINVAL};
    return MemoryConsole::doPause(milliseconds);
  }
  Result doFinish() override {
    // The base class finishes first even when a failure is to be reported, so its own work is done
    // in either case. The failure then takes the place of its result.
    Result done = MemoryConsole::doFinish();
    if (fails_ == Fails::kFinish) return Failure{Failure::Step::kWrite, EPIPE};
    return done;
  }

 private:
  Result failWrite() const {
    // EPIPE is the source of "Broken pipe" in the expected lines.
    if (fails_ == Fails::kWrites) return Failure{Failure::Step::kWrite, EPIPE};
    return std::nullopt;
  }

  Fails fails_;
};

TEST(DiagnosticsTest, ConsoleFailuresNameStandardOutputOrThePause) {
  using Fails = FailingConsole::Fails;
  struct ConsoleRow {
    const char* what;
    std::size_t arguments;  // 2: a good log and base name
    bool logExists;
    Fails fails;
    int status;  // the usage screen and the cannot-open line keep theirs
    std::string out;
    std::string err;  // with a path: after the directory and a '/'
  };
  const ConsoleRow rows[] = {
      {"usage screen, output gone", 3, true, Fails::kWrites, kStatusUsage, "",
       "quorl: expected 2 arguments (CALLER-LOG BASE-NAME), got 3; see man quorl"},
      {"cannot-open line, output gone", 2, false, Fails::kWrites, kStatusCallerLogProblem, "",
       "/LASTCALL.BBS: No such file or directory"},
      // Once the bulletins are in place the title picture never fails the run.
      {"title screen, output gone", 2, true, Fails::kWrites, kStatusSuccess, "", ""},
      {"title screen, no clock", 2, true, Fails::kPause, kStatusSuccess, "", ""},
  };
  for (const ConsoleRow& row : rows) {
    SCOPED_TRACE(row.what);
    ScopedTempDir dir;
    if (row.logExists) writeFile(dir.file("LASTCALL.BBS"), numberedCallerLog(2));
    std::vector<std::string> arguments = {dir.file("LASTCALL.BBS"), dir.file("OUT")};
    arguments.resize(row.arguments, "extra");
    FaultyFileSystem fs;
    FailingConsole console(row.fails);
    MemoryDiagnostics diagnostics;
    EXPECT_EQ(performRun(arguments, console, fs, diagnostics), row.status);
    EXPECT_EQ(console.transcript(), row.out);
    const std::string err =
        row.err.starts_with("/") ? "quorl: cannot open " + dir.path() + row.err : row.err;
    EXPECT_EQ(diagnostics.lines(),
              err.empty() ? std::vector<std::string>{} : std::vector<std::string>{err});
  }
}

TEST(DiagnosticsTest, SuccessReportsNothing) {
  ScopedTempDir dir;
  writeFile(dir.file("LASTCALL.BBS"), numberedCallerLog(2));
  FaultyFileSystem fs;
  MemoryConsole console;
  MemoryDiagnostics diagnostics;
  const std::vector<std::string> arguments = {dir.file("LASTCALL.BBS"), dir.file("OUT")};
  EXPECT_EQ(performRun(arguments, console, fs, diagnostics), kStatusSuccess);
  EXPECT_TRUE(diagnostics.lines().empty());
}

// The console's last writes, after the run: their failure leaves a
// success a success, with nothing said, and a failed run's status and
// diagnostic as they were.
TEST(DiagnosticsTest, AFailedFinishOfTheConsoleChangesNoStatus) {
  struct FinishRow {
    const char* what;
    std::size_t arguments;  // 2: a good log and base name
    bool finishFails;
    int status;
    std::vector<std::string> err;
  };
  const std::string usage =
      "quorl: expected 2 arguments (CALLER-LOG BASE-NAME), got 1; see man quorl";
  const FinishRow rows[] = {
      {"success, finish works", 2, false, kStatusSuccess, {}},
      {"success, finish fails", 2, true, kStatusSuccess, {}},
      {"usage screen, finish fails", 1, true, kStatusUsage, {usage}},
  };
  for (const FinishRow& row : rows) {
    SCOPED_TRACE(row.what);
    ScopedTempDir dir;
    writeFile(dir.file("LASTCALL.BBS"), numberedCallerLog(2));
    std::vector<std::string> arguments = {dir.file("LASTCALL.BBS"), dir.file("OUT")};
    arguments.resize(row.arguments);
    FaultyFileSystem fs;
    FailingConsole console(row.finishFails ? FailingConsole::Fails::kFinish
                                           : FailingConsole::Fails::kNothing);
    MemoryDiagnostics diagnostics;
    const int status = performRunThenFinish(arguments, console, fs, diagnostics);
    EXPECT_EQ(status, row.status);
    EXPECT_EQ(console.finishes(), 1);
    EXPECT_EQ(diagnostics.lines(), row.err);
  }
}

// The built program, standard output and standard error each in a pipe: the
// console's plain text (UTF-8, with the open line ended at exit) on the one,
// the diagnostic and a line end on the other.
TEST(ProgramDiagnosticsTest, StandardErrorHasOneLineForEachFailureAndNothingOnSuccess) {
  struct EndToEndRow {
    const char* what;
    std::vector<std::string> arguments;  // "{dir}" for the run's directory
    std::string out;
    std::string err;
    int status;
  };
  const std::string log = "{dir}/LASTCALL.BBS";
  // clang-format off
  const EndToEndRow rows[] = {
      {"three arguments", {log, "{dir}/OUT", "extra"}, plainTextOf(usageScreenText()),
       "quorl: expected 2 arguments (CALLER-LOG BASE-NAME), got 3; see man quorl\n", 2},
      {"base name without a file name", {log, "{dir}/"}, plainTextOf(usageScreenText()),
       "quorl: base name {dir}/ has no file name after its '/'; see man quorl\n", 2},
      {"log missing", {"{dir}/CALLS.LOG", "{dir}/OUT"},
       "\xE2\x96\xA0 Error opening LASTCALL.BBS\r\n",
       "quorl: cannot open {dir}/CALLS.LOG: No such file or directory\n", 1},
      {"log is a directory", {"{dir}", "{dir}/OUT"}, "\xE2\x96\xA0 Error opening LASTCALL.BBS\r\n",
       "quorl: cannot open {dir}: Is a directory\n", 1},
      {"log damaged", {"{dir}/DAMAGED.BBS", "{dir}/OUT"},
       "\xE2\x96\xA0 Invalid structure for LASTCALL.BBS\r\n",
       "quorl: {dir}/DAMAGED.BBS: 5 bytes after record 3, the last whole one\n", 1},
      {"directory missing", {log, "{dir}/text/YESTERDAY"}, "Runtime error 003 at 0001:0201.\r\n",
       "quorl: cannot create {dir}/text/YESTERDAY.ANS: No such file or directory\n", 3},
      {"success", {log, "{dir}/OUT"}, "", "", 0},
  };
  // clang-format on
  for (const EndToEndRow& row : rows) {
    SCOPED_TRACE(row.what);
    ScopedTempDir dir;
    writeFile(dir.file("LASTCALL.BBS"), numberedCallerLog(3));
    writeFile(dir.file("DAMAGED.BBS"), numberedCallerLog(3) + "short");
    std::vector<std::string> arguments;
    for (const std::string& argument : row.arguments)
      arguments.push_back(inDirectory(argument, dir.path()));
    ChildSetup setup;
    setup.captureStandardError = true;
    // On a short clock: the damaged log's wait is not the point here.
    arguments.insert(arguments.begin(), "100");
    ChildOutcome outcome = runChild(QUORL_QUICK_BINARY, arguments, setup);
    EXPECT_EQ(outcome.status, row.status);
    EXPECT_EQ(outcome.out, row.out);
    EXPECT_EQ(outcome.err, inDirectory(row.err, dir.path()));
  }
}

}  // namespace
}  // namespace quorl::testing
