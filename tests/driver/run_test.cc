#include "driver/run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bulletin/bulletin_writer.h"
#include "console/title_screen.h"
#include "fixtures/caller_log_bytes.h"
#include "fixtures/memory_output.h"
#include "support/faulty_file_system.h"
#include "support/memory_console.h"
#include "support/memory_diagnostics.h"
#include "support/pass_table.h"
#include "support/scoped_temp_dir.h"

namespace quorl {
namespace {

using testing::expectedBulletin;
using testing::FaultyFileSystem;
using testing::FsOp;
using testing::inPass;
using testing::kPassRows;
using testing::listDirectory;
using testing::MemoryConsole;
using testing::numberedCaller;
using testing::numberedCallerLog;
using testing::PassRow;
using testing::readFile;
using testing::RecordBytes;
using testing::ScopedTempDir;
using testing::writeFile;

const std::string kCannotOpenLine = "\xFE Error opening LASTCALL.BBS";
// The space after \xFE also ends the hex escape, which would otherwise take in the E of a word
// like Error. This line has no line end while kGoneLine has one, and the tests compare whole
// transcripts.
const std::string kDamagedLine = "\xFE Invalid structure for LASTCALL.BBS";
const std::string kGoneLine = "\xFE Error opening LASTCALL.BBS\r\n";

int run(const std::vector<std::string>& arguments, Console& console, FileSystem& fs) {
  return performRun(arguments, console, fs);
}

// A successful run over a log: the bulletins of the pass table, and which
// file-system call belongs to which pass.
struct Reference {
  // In a recorded call kAny means neither the log nor a bulletin; in a question to nth() it means
  // that the file does not matter.
  enum class File { kAny, kLog, kBulletin };
  struct Call {
    FsOp op;
    int pass;  // -1 before the first bulletin is created
    File file;
  };

  std::vector<std::string> bulletins;  // by pass
  std::vector<Call> calls;

  explicit Reference(const std::string& logBytes) {
    for (const PassRow& pass : kPassRows) bulletins.push_back(expectedBulletin(pass, logBytes));
    ScopedTempDir dir;
    const std::string log = dir.file("LASTCALL.BBS");
    writeFile(log, logBytes);
    FaultyFileSystem fs;
    MemoryConsole console;
    EXPECT_EQ(run({log, dir.file("OUT")}, console, fs), kStatusSuccess);
    for (std::size_t p = 0; p < std::size(kPassRows); ++p)
      EXPECT_EQ(readFile(dir.file(std::string("OUT") + kPassRows[p].extension)), bulletins[p]);
    // A call on a bulletin (its temporary or its target) belongs to that
    // bulletin's pass, wherever in the run it comes; any other call to the
    // pass whose bulletin was created last.
    int pass = -1;
    for (const testing::FsCall& call : fs.trace()) {
      int own = -1;
      for (std::size_t i = 0; i < std::size(kPassRows); ++i)
        if (call.path.find(std::string("OUT") + kPassRows[i].extension) != std::string::npos)
          own = static_cast<int>(i);
      if (call.op == FsOp::kCreateExclusive && own >= 0) pass = own;
      File file = call.path == log ? File::kLog
                  : call.path.find("/.OUT.") != std::string::npos ||
                          call.path.find("/OUT.") != std::string::npos
                      ? File::kBulletin
                      : File::kAny;
      calls.push_back({call.op, own >= 0 ? own : pass, file});
    }
  }

  // Which call of `op` overall is the ordinal-th of its kind in a pass; 0 if
  // the pass makes no such call.
  int nth(FsOp op, File file, std::size_t pass, int ordinal) const {
    // Faults are armed by a call's number among all calls of its kind, so other passes and files
    // raise this count too. If the closes went log, bulletin in pass 0 and again in pass 1, the
    // first bulletin close of pass 1 would be number 4.
    int overall = 0;
    int inPass = 0;
    for (const Call& call : calls) {
      if (call.op != op) continue;
      ++overall;
      // The increment stands last so that it runs only for a call of the right pass and file;
      // moved forward, it would count the others too.
      if (call.pass == static_cast<int>(pass) && (file == File::kAny || call.file == file) &&
          ++inPass == ordinal)
        return overall;
    }
    return 0;
  }
};

using File = Reference::File;

// Decides how the console text is compared: a runtime error line depends on the pass and goes
// through inPass(), the others are taken as they stand. Only kSuccess expects a pause.
enum class Outcome { kRuntimeError, kDamagedLine, kGoneLine, kSuccess };

// Which bulletins are new after the failure: none, those of the passes
// before the failing one (a rename that fails after others), or all three.
enum class Replaced { kNone, kEarlier, kAll };

struct FaultRow {
  const char* what;
  FsOp op;
  File file;
  int ordinal;  // which such call of the pass fails
  int error;    // -1: a write of nothing
  Outcome outcome;
  int status;
  std::string line;  // what the console shows, as for pass 1
  Replaced replaced;
};

// The log below is 600 records (70800 bytes): the reader's first read takes a
// 64 KiB block and its second the rest, in the middle of record 556. The end
// test learns the log's length before the first record and after the last.
const FaultRow kFaultRows[] = {
    {"create, directory gone", FsOp::kCreateExclusive, File::kAny, 1, ENOENT,
     Outcome::kRuntimeError, 3, "Runtime error 003 at 0001:0201.\r\n", Replaced::kNone},
    {"create, access denied", FsOp::kCreateExclusive, File::kAny, 1, EACCES, Outcome::kRuntimeError,
     5, "Runtime error 005 at 0001:0201.\r\n", Replaced::kNone},
    {"create, out of descriptors", FsOp::kCreateExclusive, File::kAny, 1, EMFILE,
     Outcome::kRuntimeError, 4, "Runtime error 004 at 0001:0201.\r\n", Replaced::kNone},
    {"create, temporary name taken once", FsOp::kCreateExclusive, File::kAny, 1, EEXIST,
     Outcome::kSuccess, 0, "", Replaced::kAll},
    {"reopen of the log, log gone", FsOp::kOpenForReading, File::kLog, 1, ENOENT,
     Outcome::kGoneLine, 1, kGoneLine, Replaced::kNone},
    {"first read, first block", FsOp::kRead, File::kLog, 1, EIO, Outcome::kDamagedLine, 1,
     kDamagedLine, Replaced::kNone},
    {"second read, in the middle of a record", FsOp::kRead, File::kLog, 2, EIO,
     Outcome::kDamagedLine, 1, kDamagedLine, Replaced::kNone},
    {"length of the log, first end test", FsOp::kSize, File::kLog, 1, EIO, Outcome::kRuntimeError,
     100, "Runtime error 100 at 0001:0103.\r\n", Replaced::kNone},
    {"length of the log, last end test", FsOp::kSize, File::kLog, 2, EIO, Outcome::kRuntimeError,
     100, "Runtime error 100 at 0001:0103.\r\n", Replaced::kNone},
    {"write, disk full", FsOp::kWrite, File::kBulletin, 1, ENOSPC, Outcome::kRuntimeError, 101,
     "Runtime error 101 at 0001:0202.\r\n", Replaced::kNone},
    {"write, file too big", FsOp::kWrite, File::kBulletin, 1, EFBIG, Outcome::kRuntimeError, 101,
     "Runtime error 101 at 0001:0202.\r\n", Replaced::kNone},
    {"write of nothing", FsOp::kWrite, File::kBulletin, 1, -1, Outcome::kRuntimeError, 101,
     "Runtime error 101 at 0001:0202.\r\n", Replaced::kNone},
    {"sync", FsOp::kSync, File::kBulletin, 1, EIO, Outcome::kRuntimeError, 101,
     "Runtime error 101 at 0001:0203.\r\n", Replaced::kNone},
    {"close of the log", FsOp::kClose, File::kLog, 1, EIO, Outcome::kRuntimeError, 100,
     "Runtime error 100 at 0001:0104.\r\n", Replaced::kNone},
    {"close of the bulletin", FsOp::kClose, File::kBulletin, 1, EIO, Outcome::kRuntimeError, 101,
     "Runtime error 101 at 0001:0204.\r\n", Replaced::kNone},
    // A rename that fails after others went through: they are undone.
    {"rename, access denied", FsOp::kRename, File::kAny, 1, EACCES, Outcome::kRuntimeError, 5,
     "Runtime error 005 at 0001:0205.\r\n", Replaced::kNone},
    {"rename, target is a directory", FsOp::kRename, File::kAny, 1, EISDIR, Outcome::kRuntimeError,
     5, "Runtime error 005 at 0001:0205.\r\n", Replaced::kNone},
    {"rename, disk error", FsOp::kRename, File::kAny, 1, EIO, Outcome::kRuntimeError, 101,
     "Runtime error 101 at 0001:0205.\r\n", Replaced::kNone},
    {"second name of the old bulletin, disk full", FsOp::kLinkFile, File::kAny, 1, ENOSPC,
     Outcome::kRuntimeError, 101, "Runtime error 101 at 0001:0205.\r\n", Replaced::kNone},
    {"directory sync after the renames", FsOp::kSyncDirectory, File::kAny, 1, EIO,
     Outcome::kRuntimeError, 101, "Runtime error 101 at 0001:0206.\r\n", Replaced::kNone},
};

TEST(RunFaultTest, EveryFileOperationFailingInEveryPass) {
  const std::string logBytes = numberedCallerLog(600);
  const Reference reference(logBytes);
  for (const FaultRow& row : kFaultRows) {
    for (std::size_t pass = 0; pass < std::size(kPassRows); ++pass) {
      const int nth = reference.nth(row.op, row.file, pass, row.ordinal);
      if (nth == 0) continue;  // e.g. the first pass does not reopen the log
      for (bool oldBulletins : {false, true}) {
        SCOPED_TRACE(std::string(row.what) + " in pass " + kPassRows[pass].extension +
                     (oldBulletins ? ", over old bulletins" : ""));
        ScopedTempDir dir;
        const std::string log = dir.file("LASTCALL.BBS");
        writeFile(log, logBytes);
        if (oldBulletins)
          for (const PassRow& p : kPassRows)
            writeFile(dir.file(std::string("OUT") + p.extension),
                      std::string("old ") + p.extension);
        FaultyFileSystem fs;
        if (row.error < 0) {
          fs.shortWrite(nth);
        } else {
          fs.failCall(row.op, nth, row.error);
        }
        MemoryConsole console;
        EXPECT_EQ(run({log, dir.file("OUT")}, console, fs), row.status);

        EXPECT_EQ(console.transcript(), row.outcome == Outcome::kRuntimeError
                                            ? inPass(row.line, kPassRows[pass])
                                            : row.line);
        // The title screen is for success only.
        EXPECT_EQ(console.pauses().size(), row.outcome == Outcome::kSuccess ? 1u : 0u);

        std::vector<std::string> names = {"LASTCALL.BBS"};
        for (std::size_t p = 0; p < std::size(kPassRows); ++p) {
          const std::string name = std::string("OUT") + kPassRows[p].extension;
          const bool finished = row.outcome == Outcome::kSuccess ||
                                row.replaced == Replaced::kAll ||
                                (row.replaced == Replaced::kEarlier && p < pass);
          if (finished) {
            EXPECT_EQ(readFile(dir.file(name)), reference.bulletins[p]) << name;
            names.push_back(name);
          } else if (oldBulletins) {
            EXPECT_EQ(readFile(dir.file(name)), std::string("old ") + kPassRows[p].extension)
                << name;
            names.push_back(name);
          }
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(listDirectory(dir.path()), names);  // no temporary file left
        EXPECT_EQ(fs.openDescriptors(), 0u);
        EXPECT_EQ(readFile(log), logBytes);
      }
    }
  }
}

// GoogleTest makes a new fixture for each test, so the directory and the call counts start fresh.
// Runs within one test that share fs_ add to the same counts.
class RunTest : public ::testing::Test {
 protected:
  std::string log() const { return dir_.file("LASTCALL.BBS"); }
  std::string base() const { return dir_.file("OUT"); }

  ScopedTempDir dir_;
  FaultyFileSystem fs_;
};

TEST_F(RunTest, SuccessReplacesOldBulletinsAndShowsTheTitle) {
  writeFile(log(), numberedCallerLog(30));
  std::vector<std::string> names = {"LASTCALL.BBS"};
  for (const PassRow& pass : kPassRows) {
    const std::string path = base() + pass.extension;
    writeFile(path, "old");
    // On POSIX a rename needs write permission on the directory, not on the file it replaces, so
    // this mode must not stop the run. Opening the old bulletin for writing could fail here.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);  // read-only, in a writable directory
    names.push_back(std::string("OUT") + pass.extension);
  }
  MemoryConsole console;
  EXPECT_EQ(run({log(), base()}, console, fs_), kStatusSuccess);
  for (const PassRow& pass : kPassRows)
    EXPECT_EQ(readFile(base() + pass.extension), expectedBulletin(pass, numberedCallerLog(30)));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(listDirectory(dir_.path()), names);
  // The title reaches the screen as cells, not as text, so the transcript stays empty and a stray
  // message would show here.
  EXPECT_EQ(console.transcript(), "");
  EXPECT_EQ(console.cells(), titlePicture());
  EXPECT_EQ(console.cursorColumn(), 50);
  EXPECT_EQ(console.cursorRow(), 18);
  EXPECT_EQ(console.pauses(), std::vector<int>{3000});
  EXPECT_EQ(fs_.openDescriptors(), 0u);
}

TEST_F(RunTest, EmptyLogIsALogWithoutCalls) {
  // Same bulletins as from a log whose every call has Speed 0.
  const std::string noCalls = RecordBytes().node(1).name("Sysop").speed(0).bytes() +
                              RecordBytes().node(2).name("Nobody").speed(0).bytes();
  // Zero bytes are a whole number of records, so this log is neither missing nor damaged.
  writeFile(log(), "");
  MemoryConsole console;
  EXPECT_EQ(run({log(), base()}, console, fs_), kStatusSuccess);
  for (const PassRow& pass : kPassRows)
    EXPECT_EQ(readFile(base() + pass.extension), expectedBulletin(pass, noCalls));
  EXPECT_EQ(console.pauses(), std::vector<int>{3000});
  // Its length tells the end: nothing is read.
  EXPECT_EQ(fs_.calls(FsOp::kRead), 0);
}

// A failed write is what failed first: the pass stops there, before a read
// further on could fail too, and the runtime error is what the sysop sees.
TEST_F(RunTest, WriteThatFailsBeforeABadReadIsWhatIsReported) {
  // 3000 records are 354000 bytes, more than five 64 KiB blocks, so a run that did not stop at the
  // failed write would come to the third read and its fault.
  writeFile(log(), numberedCallerLog(3000));  // several read blocks
  fs_.failCall(FsOp::kWrite, 1, ENOSPC);
  fs_.failCall(FsOp::kRead, 3, EIO);
  MemoryConsole console;
  EXPECT_EQ(run({log(), base()}, console, fs_), 101);
  EXPECT_EQ(console.transcript(), "Runtime error 101 at 0001:0202.\r\n");
  EXPECT_EQ(fs_.calls(FsOp::kWrite), 1);
  // Both faults are armed at once; fewer than three reads shows that the second was never reached.
  EXPECT_LT(fs_.calls(FsOp::kRead), 3);
  EXPECT_EQ(listDirectory(dir_.path()), std::vector<std::string>{"LASTCALL.BBS"});
}

// Speeds 0, 1 and 2, at the rule's edge, through every pass: each bulletin
// is written out here call by call, not by the pass table's rule.
TEST_F(RunTest, OnlyCallsAtSpeedZeroAreLeftOut) {
  const RecordBytes atZero = numberedCaller(1).speed(0);
  const RecordBytes atOne = numberedCaller(2).speed(1);
  const RecordBytes atTwo = numberedCaller(3).speed(2);
  writeFile(log(), atZero.bytes() + atOne.bytes() + atTwo.bytes() + atZero.bytes());
  MemoryConsole console;
  ASSERT_EQ(run({log(), base()}, console, fs_), kStatusSuccess);
  for (const PassRow& pass : kPassRows) {
    const BulletinWriter& writer = pass.writer();
    MemoryOutput expected;
    writer.writeHeader(expected);
    writer.writeCallerLine(expected, atOne.record().view());
    writer.writeCallerLine(expected, atTwo.record().view());
    writer.writeFooter(expected);
    EXPECT_EQ(readFile(base() + pass.extension), expected.bytes()) << pass.extension;
  }
}

TEST_F(RunTest, TrailingPartialRecordStopsTheFirstPassWithTheDamagedLine) {
  const std::string whole = numberedCallerLog(4);
  const std::string next = numberedCaller(4).bytes();
  const std::string first = std::string("OUT") + kPassRows[0].extension;
  // k runs from 1 to 117, the lengths that leave a record begun but not finished; 0 or 118 would
  // make a log of whole records.
  for (std::size_t k = 1; k < kRecordSize; ++k) {
    SCOPED_TRACE("extra bytes: " + std::to_string(k));
    ScopedTempDir dir;
    writeFile(dir.file("LASTCALL.BBS"), whole + next.substr(0, k));
    writeFile(dir.file(first), "old");
    FaultyFileSystem fs;
    MemoryConsole console;
    EXPECT_EQ(run({dir.file("LASTCALL.BBS"), dir.file("OUT")}, console, fs),
              kStatusCallerLogProblem);
    EXPECT_EQ(console.transcript(), kDamagedLine);
    EXPECT_TRUE(console.pauses().empty());
    EXPECT_EQ(listDirectory(dir.path()), (std::vector<std::string>{"LASTCALL.BBS", first}));
    EXPECT_EQ(readFile(dir.file(first)), "old");
    EXPECT_EQ(fs.openDescriptors(), 0u);
    // Only the first pass ran.
    EXPECT_EQ(fs.calls(FsOp::kCreateExclusive), 1);
  }
}

// The cells a failure line leaves on a fresh screen, from column 1 of row 1.
struct Painted {
  std::string text;
  int colour;
};

// Checks row 1 cell by cell. The pieces follow each other without a gap, so a piece of the wrong
// length shifts the ones after it and they fail too.
void expectPainted(const MemoryConsole& console, const std::vector<Painted>& pieces,
                   unsigned char background) {
  int column = 1;
  for (const Painted& piece : pieces) {
    for (char c : piece.text) {
      SCOPED_TRACE("column " + std::to_string(column));
      // Both sides are compared as unsigned values: where char is signed, \xFE would be -2 instead
      // of 254.
      EXPECT_EQ(console.characterAt(column, 1), static_cast<unsigned char>(c));
      EXPECT_EQ(console.attributeAt(column, 1), background | piece.colour);
      ++column;
    }
  }
  EXPECT_EQ(console.characterAt(column, 1), ' ');  // nothing after the line
}

TEST_F(RunTest, FailureLinesNameLastcallBbsInTheirColoursWithoutALineEnd) {
  ASSERT_EQ(::mkdir(dir_.file("a directory").c_str(), 0755), 0);
  writeFile(dir_.file("calls.dat"), numberedCallerLog(2) + "x");
  // A plain file used as a directory makes the open fail with ENOTDIR rather than ENOENT, and the
  // console line must be the same.
  writeFile(dir_.file("plain"), "");
  struct Row {
    const char* what;
    std::string logPath;
    std::string middle;
  };
  const Row rows[] = {
      {"missing log", dir_.file("LASTCALL.BBS"), " Error opening "},
      {"missing log of another name", dir_.file("CALLS.LOG"), " Error opening "},
      {"log in a missing directory", dir_.file("gone/LASTCALL.BBS"), " Error opening "},
      {"log under a plain file", dir_.file("plain/LASTCALL.BBS"), " Error opening "},
      {"log that is a directory", dir_.file("a directory"), " Error opening "},
      {"log with a partial record", dir_.file("calls.dat"), " Invalid structure for "},
  };
  for (const Row& row : rows) {
    // Two start attributes show that the line keeps the background: 0x1E & 0x70 is 0x10, so colour
    // 15 gives 0x1F, while 0x07 leaves background 0.
    for (unsigned char start : {0x07, 0x1E}) {
      SCOPED_TRACE(std::string(row.what) + ", start attribute " + std::to_string(start));
      const std::vector<std::string> before = listDirectory(dir_.path());
      MemoryConsole console(start);
      EXPECT_EQ(run({row.logPath, base()}, console, fs_), kStatusCallerLogProblem);
      // The name in the line is fixed: a log called CALLS.LOG or calls.dat is still reported as
      // LASTCALL.BBS.
      EXPECT_EQ(console.transcript(), "\xFE" + row.middle + "LASTCALL.BBS");
      const unsigned char background = start & 0x70;
      expectPainted(console, {{"\xFE", 2}, {row.middle, 15}, {"LASTCALL.BBS", 13}}, background);
      // No line end: the cursor stays behind the name.
      EXPECT_EQ(console.cursorRow(), 1);
      // Column 1, plus one cell for \xFE, the middle and the 12 of the name: 2 + 15 + 12 = 29 for
      // the opening error, 2 + 23 + 12 = 37 for the structure error.
      EXPECT_EQ(console.cursorColumn(), static_cast<int>(2 + row.middle.size() + 12));
      EXPECT_TRUE(console.pauses().empty());
      EXPECT_EQ(listDirectory(dir_.path()), before);
    }
  }
}

TEST_F(RunTest, ReopenFailureIsTheGoneLineInRedWithALineEnd) {
  const std::string logBytes = numberedCallerLog(3);
  writeFile(log(), logBytes);
  // The log vanishes after the first pass.
  fs_.failCall(FsOp::kOpenForReading, 2, ENOENT);
  MemoryConsole console;
  EXPECT_EQ(run({log(), base()}, console, fs_), kStatusCallerLogProblem);
  EXPECT_EQ(console.transcript(), kGoneLine);
  expectPainted(console, {{"\xFE Error opening LASTCALL.BBS", 4}}, 0x00);
  EXPECT_EQ(console.cursorRow(), 2);
  EXPECT_EQ(console.cursorColumn(), 1);
  // The first bulletin is not put in place without the others.
  EXPECT_EQ(listDirectory(dir_.path()), std::vector<std::string>{"LASTCALL.BBS"});
}

// Where files to open are few (DOS's FILES=8 leaves a program four), a run
// holds no more than it needs: the lock, the log and the bulletin being
// written, each bulletin sealed and closed as soon as it is written; and
// its bulletins are the same. Elsewhere each waits open for its sync.
TEST_F(RunTest, WhereFilesAreFewARunHoldsTheLockTheLogAndOneBulletin) {
  const std::string logBytes = numberedCallerLog(40);
  for (const bool few : {true, false}) {
    SCOPED_TRACE(few ? "few files" : "many files");
    ScopedTempDir dir;
    writeFile(dir.file("LASTCALL.BBS"), logBytes);
    FaultyFileSystem fs;
    if (few) fs.openFewFiles();
    MemoryConsole console;
    ASSERT_EQ(run({dir.file("LASTCALL.BBS"), dir.file("OUT")}, console, fs), kStatusSuccess);
    if (few) {
      EXPECT_EQ(fs.peakOpenDescriptors(), 3u);
      EXPECT_EQ(fs.calls(FsOp::kDuplicate), 0);
    } else {
      EXPECT_GT(fs.peakOpenDescriptors(), 3u);
    }
    EXPECT_EQ(fs.openDescriptors(), 0u);
    for (const PassRow& pass : kPassRows)
      EXPECT_EQ(readFile(dir.file(std::string("OUT") + pass.extension)),
                expectedBulletin(pass, logBytes))
          << pass.extension;
    EXPECT_EQ(listDirectory(dir.path()),
              (std::vector<std::string>{"LASTCALL.BBS", "OUT.ANS", "OUT.ASC", "OUT.AVT"}));
  }
}

TEST_F(RunTest, WrongArgumentCountShowsUsageAndTouchesNoFile) {
  writeFile(log(), numberedCallerLog(2));
  const std::vector<std::vector<std::string>> cases = {
      {},
      {log()},
      {log(), base(), "extra"},
      {log(), base(), "extra", "more"},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(std::to_string(arguments.size()) + " arguments");
    FaultyFileSystem fs;
    MemoryConsole console;
    EXPECT_EQ(performRun(arguments, console, fs), kStatusUsage);
    EXPECT_NE(console.transcript().find("Incorrect Parameters"), std::string::npos);
    EXPECT_TRUE(fs.trace().empty());
    EXPECT_EQ(listDirectory(dir_.path()), std::vector<std::string>{"LASTCALL.BBS"});
    EXPECT_TRUE(console.pauses().empty());
  }
}

// A console whose every write fails, as when standard output is gone.
class DeadConsole final : public Console {
 public:
  DeadConsole() : Console(Mode::kScreen) {}
  int writes = 0;

 protected:
  // Colours, clearing, cursor moves and pauses succeed, so the first console error a run meets is
  // that of a write.
  Result doSetTextColour(int) override { return std::nullopt; }
  Result doClearScreen() override { return std::nullopt; }
  Result doMoveCursor(int, int) override { return std::nullopt; }
  Result doWriteText(std::string_view) override { return fail(); }
  Result doWriteLineEnd() override { return fail(); }
  Result doShowCells(const ScreenCells&) override { return fail(); }
  Result doPause(int) override { return std::nullopt; }

 private:
  Result fail() {
    ++writes;
    return Failure{Failure::Step::kWrite, EPIPE};
  }
};

// A failure line that cannot be shown keeps its status: the scheduler is
// told about the log, not about the console; and a title picture that
// cannot be shown leaves a success with its bulletins in place a success.
TEST_F(RunTest, ConsoleThatCannotBeWrittenKeepsTheStatus) {
  struct Row {
    const char* what;
    bool logExists;
    int status;
  };
  for (const Row row : {Row{"cannot-open line", false, kStatusCallerLogProblem},
                        Row{"title screen", true, kStatusSuccess}}) {
    SCOPED_TRACE(row.what);
    if (row.logExists) writeFile(log(), numberedCallerLog(1));
    DeadConsole console;
    EXPECT_EQ(run({log(), base()}, console, fs_), row.status);
    EXPECT_GE(console.writes, 1);
  }
}

}  // namespace
}  // namespace quorl
