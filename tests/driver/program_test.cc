// The built program run as a child, its standard output in a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run.h"
#include "fixtures/caller_log_bytes.h"
#include "support/pass_table.h"
#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

namespace quorl {
namespace {

using testing::ChildOutcome;
using testing::ChildSetup;
using testing::expectedBulletin;
using testing::inPass;
using testing::kPassRows;
using testing::listDirectory;
using testing::numberedCaller;
using testing::numberedCallerLog;
using testing::PassRow;
using testing::readFile;
using testing::runChild;
using testing::ScopedTempDir;
using testing::writeFile;

// In plain mode the square is UTF-8, and the console ends the open line
// when the program exits.
const std::string kCannotOpenLine = "\xE2\x96\xA0 Error opening LASTCALL.BBS\r\n";
const std::string kDamagedLine = "\xE2\x96\xA0 Invalid structure for LASTCALL.BBS\r\n";

ChildOutcome runQuorl(const std::vector<std::string>& arguments, const ChildSetup& setup = {}) {
  return runChild(QUORL_BINARY, arguments, setup);
}

std::string name(const PassRow& pass) { return std::string("OUT") + pass.extension; }

// Takes a copy, so callers can list names in the order they think of them and still compare with a
// directory listing, which comes in name order.
std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

class ProgramTest : public ::testing::Test {
 protected:
  std::string log() const { return dir_.file("LASTCALL.BBS"); }
  std::string base() const { return dir_.file("OUT"); }
  // Old bulletins of every pass, to see that a failed run leaves them be.
  std::vector<std::string> plantOldBulletins() {
    // The returned names leave out the log; a test adds LASTCALL.BBS itself before it compares
    // them with the directory.
    std::vector<std::string> names;
    for (const PassRow& pass : kPassRows) {
      // Each old bulletin holds its own extension, so one that ended up under another pass's name
      // would be noticed too.
      writeFile(base() + pass.extension, std::string("old") + pass.extension);
      names.push_back(name(pass));
    }
    return names;
  }
  void expectOldBulletins() {
    for (const PassRow& pass : kPassRows)
      EXPECT_EQ(readFile(base() + pass.extension), std::string("old") + pass.extension)
          << pass.extension;
  }
  // The bulletins of a successful run over the log, in `directory`.
  void expectBulletins(const std::string& logBytes, const std::string& directory,
                       const std::string& baseName = "OUT") {
    for (const PassRow& pass : kPassRows)
      EXPECT_EQ(readFile(directory + "/" + baseName + pass.extension),
                expectedBulletin(pass, logBytes))
          << pass.extension;
  }

  ScopedTempDir dir_;
};

TEST_F(ProgramTest, LogThatCannotBeOpenedIsTheCannotOpenLine) {
  // Prepares the paths that need something on disk: a directory in the log's place, an empty plain
  // file used as if it were a directory, and a symbolic link whose relative target is the link
  // itself, so that following it never ends.
  ASSERT_EQ(::mkdir(dir_.file("a directory").c_str(), 0755), 0);
  writeFile(dir_.file("plain"), "");
  ASSERT_EQ(::symlink("loop", dir_.file("loop").c_str()), 0);
  struct Row {
    const char* what;
    std::string path;
  };
  const Row rows[] = {
      {"missing", dir_.file("LASTCALL.BBS")},
      {"missing, another name", dir_.file("calls.log")},
      {"a directory", dir_.file("a directory")},
      {"under a plain file", dir_.file("plain/LASTCALL.BBS")},
      {"a link to itself", dir_.file("loop")},
      {"name too long", dir_.file(std::string(300, 'n'))},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Listed afresh for each row, since the directory also holds the obstacles made above. An
    // equal listing afterwards means the failed run left neither a bulletin nor a temporary file.
    const std::vector<std::string> before = listDirectory(dir_.path());
    ChildOutcome outcome = runQuorl({row.path, base()});
    EXPECT_EQ(outcome.out, kCannotOpenLine);
    EXPECT_EQ(outcome.status, kStatusCallerLogProblem);
    EXPECT_EQ(listDirectory(dir_.path()), before);
  }
}

TEST_F(ProgramTest, UnreadableLogIsTheCannotOpenLine) {
  writeFile(log(), numberedCallerLog(3));
  ASSERT_EQ(::chmod(log().c_str(), 0000), 0);
  ChildSetup setup;
  if (::geteuid() == 0) {
    // Root reads files whatever their mode, so run as nobody, in a
    // directory nobody may enter.
    setup.user = 65534;
    setup.group = 65534;
    // Others need search permission on the directory to reach the log at all. With it, what
    // refuses the child is the log's own mode 0000, which is the case under test.
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  }
  ChildOutcome outcome = runQuorl({log(), base()}, setup);
  EXPECT_EQ(outcome.out, kCannotOpenLine);
  EXPECT_EQ(outcome.status, kStatusCallerLogProblem);
  EXPECT_EQ(listDirectory(dir_.path()), std::vector<std::string>{"LASTCALL.BBS"});
}

TEST_F(ProgramTest, EmptyLogGivesBulletinsWithoutCallers) {
  writeFile(log(), "");
  ChildOutcome outcome = runQuorl({log(), base()});
  EXPECT_EQ(outcome.status, kStatusSuccess);
  EXPECT_EQ(outcome.out, "");  // the title picture is for terminals only
  expectBulletins("", dir_.path());
  // The text bulletin holds exactly the five header lines and the footer.
  const std::string asc = readFile(base() + testing::passWriting(textBulletinWriter).extension);
  // The credit line grows with the version text, so its length is computed. The sum below is 434
  // bytes plus that length: a version of three characters gives a credit of 60 and a bulletin of
  // 437 bytes.
  const std::size_t credit = 57 + std::string_view(QUORL_VERSION).size();
  EXPECT_EQ(asc.size(), 5 * 2 + 56 + credit + 80 + 70 + 80 + 81u);
  // The footer ends the file: no line end follows its last byte.
  EXPECT_EQ(asc.back(), '\x01');
}

// The real program waits its real second for the rest of the record
// before it calls the log damaged; the in-process run tests cover every
// cut length, so the shortest and the longest do here.
TEST_F(ProgramTest, TrailingPartialRecordIsTheDamagedLineAndLeavesTheOldBulletins) {
  const std::string whole = numberedCallerLog(5);
  const std::string next = numberedCaller(5).bytes();
  for (std::size_t k : {std::size_t{1}, kRecordSize - 1}) {
    // One run has old bulletins to keep.
    const bool old = k > 1;
    SCOPED_TRACE("extra bytes: " + std::to_string(k) + (old ? ", old bulletins" : ""));
    for (const std::string& name : listDirectory(dir_.path()))
      ASSERT_EQ(::unlink(dir_.file(name).c_str()), 0);
    std::vector<std::string> names;
    if (old) names = plantOldBulletins();
    names.push_back("LASTCALL.BBS");
    writeFile(log(), whole + next.substr(0, k));
    ChildOutcome outcome = runQuorl({log(), base()});
    EXPECT_EQ(outcome.out, kDamagedLine);
    EXPECT_EQ(outcome.status, kStatusCallerLogProblem);
    EXPECT_EQ(listDirectory(dir_.path()), sorted(names));
    if (old) expectOldBulletins();
  }
}

TEST_F(ProgramTest, BaseNameInAMissingDirectoryIsRuntimeError3) {
  writeFile(log(), numberedCallerLog(3));
  // The log is good, so the run gets as far as creating the first pass's file, and that fails
  // because its directory does not exist. The status is the error number, 3.
  ChildOutcome outcome = runQuorl({log(), dir_.file("no such dir/OUT")});
  EXPECT_EQ(outcome.out, "Runtime error 003 at 0001:0201.\r\n");
  EXPECT_EQ(outcome.status, 3);
  EXPECT_EQ(listDirectory(dir_.path()), std::vector<std::string>{"LASTCALL.BBS"});
}

TEST_F(ProgramTest, FullDiskIsRuntimeError101AndKeepsTheOldBulletin) {
  // Each bulletin of 400 callers is far beyond the 2000 bytes allowed.
  const std::string logBytes = numberedCallerLog(400);
  // Checks the premise for all three passes: a bulletin that fitted within the limit would let its
  // pass succeed, and the test would say nothing about a full disk.
  for (const PassRow& pass : kPassRows) ASSERT_GT(expectedBulletin(pass, logBytes).size(), 4000u);
  writeFile(log(), logBytes);
  std::vector<std::string> names = plantOldBulletins();
  names.push_back("LASTCALL.BBS");
  ChildSetup setup;
  // The limit applies to the child. The log, which is itself longer than 2000 bytes, has already
  // been written by the test process without one.
  setup.fileSizeLimit = 2000;
  ChildOutcome outcome = runQuorl({log(), base()}, setup);
  // Writing past a file size limit raises SIGXFSZ, which by default kills the process. Signal 0
  // shows that the child exited by itself, so the status and the message below are its own answer
  // to the failed write.
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.out, "Runtime error 101 at 0001:0202.\r\n");
  EXPECT_EQ(outcome.status, 101);
  EXPECT_EQ(listDirectory(dir_.path()), sorted(names));  // no temporary file
  expectOldBulletins();
}

TEST_F(ProgramTest, TargetThatIsADirectoryIsRuntimeError5) {
  const std::string logBytes = numberedCallerLog(10);
  for (std::size_t p = 0; p < std::size(kPassRows); ++p) {
    SCOPED_TRACE(kPassRows[p].extension);
    ScopedTempDir dir;
    writeFile(dir.file("LASTCALL.BBS"), logBytes);
    const std::string blocked = dir.file(name(kPassRows[p]));
    ASSERT_EQ(::mkdir(blocked.c_str(), 0755), 0);
    ChildOutcome outcome = runQuorl({dir.file("LASTCALL.BBS"), dir.file("OUT")});
    // Seen before any bulletin is written, and so none is.
    EXPECT_EQ(outcome.out, inPass("Runtime error 005 at 0001:0201.\r\n", kPassRows[p]));
    EXPECT_EQ(outcome.status, 5);
    EXPECT_EQ(listDirectory(dir.path()), sorted({"LASTCALL.BBS", name(kPassRows[p])}));
    EXPECT_TRUE(listDirectory(blocked).empty());
  }
}

TEST_F(ProgramTest, SuccessReplacesOldBulletinsEvenReadOnlyOnes) {
  const std::string logBytes = numberedCallerLog(50);
  writeFile(log(), logBytes);
  std::vector<std::string> names = plantOldBulletins();
  names.push_back("LASTCALL.BBS");
  // A rename asks for write permission on the directory and not on the file it replaces, so mode
  // 0444 is no obstacle. Opening the old bulletin to overwrite it would fail for a user who is not
  // root.
  for (const PassRow& pass : kPassRows)
    ASSERT_EQ(::chmod((base() + pass.extension).c_str(), 0444), 0);
  ChildSetup setup;
  setup.umask = 022;
  ChildOutcome outcome = runQuorl({log(), base()}, setup);
  EXPECT_EQ(outcome.status, kStatusSuccess);
  EXPECT_EQ(outcome.out, "");
  expectBulletins(logBytes, dir_.path());
  EXPECT_EQ(listDirectory(dir_.path()), sorted(names));
}

TEST_F(ProgramTest, PathsWithSpacesAndRelativePathsWork) {
  const std::string logBytes = numberedCallerLog(20);
  ASSERT_EQ(::mkdir(dir_.file("my bbs").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(dir_.file("my bbs/text files").c_str(), 0755), 0);
  writeFile(dir_.file("my bbs/LAST CALL.BBS"), logBytes);
  struct Row {
    const char* what;
    std::string log;
    std::string base;
    std::string workingDirectory;
    std::string madeIn;  // directory the bulletins land in
  };
  const Row rows[] = {
      {"absolute with spaces", dir_.file("my bbs/LAST CALL.BBS"),
       dir_.file("my bbs/text files/YESTER DAY"), "", dir_.file("my bbs/text files")},
      {"relative, base in the working directory", "LAST CALL.BBS", "YESTER DAY",
       dir_.file("my bbs"), dir_.file("my bbs")},
      {"relative, log in the parent directory", "../LAST CALL.BBS", "./YESTER DAY",
       dir_.file("my bbs/text files"), dir_.file("my bbs/text files")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ChildSetup setup;
    // Relative paths are resolved in the child's working directory. The test process stays where
    // it is, which is why madeIn is an absolute path.
    setup.workingDirectory = row.workingDirectory;
    ChildOutcome outcome = runQuorl({row.log, row.base}, setup);
    EXPECT_EQ(outcome.status, kStatusSuccess) << outcome.out;
    expectBulletins(logBytes, row.madeIn, "YESTER DAY");
  }
}

// A directory one may write in but not read cannot be opened to sync, so
// nothing makes the renames durable: that is said, not passed over. The
// three bulletins are in place by then.
TEST_F(ProgramTest, DirectoryThatMayBeWrittenButNotReadIsAFailedDirectorySync) {
  const std::string logBytes = numberedCallerLog(6);
  writeFile(log(), logBytes);
  const std::string drop = dir_.file("drop");
  ASSERT_EQ(::mkdir(drop.c_str(), 0755), 0);
  ChildSetup setup;
  setup.captureStandardError = true;
  if (::geteuid() == 0) {
    // Root reads any directory; nobody gets write and search only.
    setup.user = 65534;
    setup.group = 65534;
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(log().c_str(), 0644), 0);
    ASSERT_EQ(::chmod(drop.c_str(), 0303), 0);
  } else {
    ASSERT_EQ(::chmod(drop.c_str(), 0300), 0);
  }
  ChildOutcome outcome = runQuorl({log(), drop + "/OUT"}, setup);
  ASSERT_EQ(::chmod(drop.c_str(), 0755), 0);
  EXPECT_EQ(outcome.out, "Runtime error 005 at 0003:0206.\r\n");
  EXPECT_EQ(outcome.status, 5);
  EXPECT_EQ(outcome.err, "quorl: cannot sync directory " + drop + ": Permission denied\n");
  // Seen before the first rename: nothing is put in place.
  EXPECT_EQ(listDirectory(drop), std::vector<std::string>{});
}

TEST_F(ProgramTest, BaseNameUpToTheLongestFileNameWorks) {
  const std::string logBytes = numberedCallerLog(4);
  writeFile(log(), logBytes);
  // With a four-byte extension the names are 255 bytes long.
  const std::string longBase = dir_.file(std::string(251, 'b'));
  ChildOutcome outcome = runQuorl({log(), longBase});
  EXPECT_EQ(outcome.status, kStatusSuccess) << outcome.out;
  expectBulletins(logBytes, dir_.path(), std::string(251, 'b'));
  std::vector<std::string> names = {"LASTCALL.BBS"};
  for (const PassRow& pass : kPassRows) names.push_back(std::string(251, 'b') + pass.extension);
  EXPECT_EQ(listDirectory(dir_.path()), sorted(names));
}

// Whether the temporary file had no name until its rename, or one of its
// own from the start, as on a file system without unnamed files.
TEST_F(ProgramTest, NewBulletinsTakeTheModeAllowedByTheUmask) {
  writeFile(log(), numberedCallerLog(2));
  struct Row {
    mode_t umask;
    mode_t mode;
  };
  struct Temporary {
    const char* what;
    std::string program;
    std::vector<std::string> options;
  };
  const Temporary temporaries[] = {
      {"unnamed", QUORL_BINARY, {}},
      // The program on a file system without unnamed files, stopping at no
      // call (it opens the log far fewer times).
      {"named", QUORL_STALLING_BINARY, {"--named", "open", "1000"}},
  };
  for (const Temporary& temporary : temporaries) {
    SCOPED_TRACE(temporary.what);
    // The expected mode is 0666 without the umask's bits: 0666 with 027 taken away is 0640. The
    // rounds share one base name, so from the second on they replace bulletins of another mode.
    // After the 022 round the old files are 0644, and 0600 in the 077 round shows that the mode
    // comes from the new file.
    for (const Row row : {Row{022, 0644}, Row{077, 0600}, Row{0, 0666}, Row{027, 0640}}) {
      // The trace gives the umask in decimal: 022 appears as 18.
      SCOPED_TRACE("umask " + std::to_string(row.umask));
      ChildSetup setup;
      setup.umask = row.umask;
      std::vector<std::string> arguments = temporary.options;
      // The stalling program takes its own options first, then the log and the base name like the
      // real one.
      arguments.insert(arguments.end(), {log(), base()});
      ChildOutcome outcome = runChild(temporary.program, arguments, setup);
      EXPECT_EQ(outcome.status, kStatusSuccess);
      for (const PassRow& pass : kPassRows) {
        struct stat info;
        ASSERT_EQ(::stat((base() + pass.extension).c_str(), &info), 0);
        // The mask drops the file type bits but keeps set-user-ID, set-group-ID and sticky, so
        // none of those may be set either.
        EXPECT_EQ(info.st_mode & 07777, row.mode) << pass.extension;
      }
    }
  }
}

// Only a lone --version is an option; everything else that is not two
// arguments is a wrong argument count, and the usage screen names the
// packaged version.
TEST_F(ProgramTest, WrongArgumentCountShowsUsageWithStatus2) {
  writeFile(log(), numberedCallerLog(2));
  const std::vector<std::vector<std::string>> cases = {
      {}, {log()}, {"--help"}, {log(), base(), "extra"}};
  for (const auto& arguments : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    ChildSetup setup;
    setup.workingDirectory = dir_.path();
    ChildOutcome outcome = runQuorl(arguments, setup);
    EXPECT_EQ(outcome.status, kStatusUsage);
    EXPECT_NE(outcome.out.find("QUORL " QUORL_VERSION), std::string::npos);
    EXPECT_NE(outcome.out.find("Incorrect Parameters"), std::string::npos);
    EXPECT_NE(outcome.out.find("QUORL.EXE C:\\RA\\LASTCALL.BBS C:\\RA\\TXTFILES\\QUORL"),
              std::string::npos);
    EXPECT_EQ(listDirectory(dir_.path()), std::vector<std::string>{"LASTCALL.BBS"});
  }
}

// Whichever open meets the job's limit of open files, the log's later
// opens too, it is runtime error 004, whose remedy is that limit, never
// the caller log's status 1.
TEST_F(ProgramTest, TooFewOpenFilesIsRuntimeError4WhicheverOpenMeetsIt) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' own checks open files of their own";
#endif
  const std::string logBytes = numberedCallerLog(5);
  writeFile(log(), logBytes);
  int failed = 0;
  for (unsigned long limit = 4; limit <= 8; ++limit) {
    SCOPED_TRACE("ulimit -n " + std::to_string(limit));
    std::vector<std::string> names = plantOldBulletins();
    names.push_back("LASTCALL.BBS");
    ChildSetup setup;
    setup.openFilesLimit = limit;
    setup.captureStandardError = true;
    ChildOutcome outcome = runQuorl({log(), base()}, setup);
    EXPECT_EQ(listDirectory(dir_.path()), sorted(names));  // no temporary, no lock
    if (outcome.status == 0) {
      expectBulletins(logBytes, dir_.path());
      continue;
    }
    ++failed;
    EXPECT_EQ(outcome.status, 4) << outcome.out << outcome.err;
    EXPECT_EQ(outcome.out.rfind("Runtime error 004 at ", 0), 0u) << outcome.out;
    const std::string reason = ": Too many open files\n";
    EXPECT_TRUE(outcome.err.size() > reason.size() &&
                outcome.err.compare(outcome.err.size() - reason.size(), reason.size(), reason) == 0)
        << outcome.err;
    expectOldBulletins();
  }
  // Three standard streams and one file is too few for any run.
  EXPECT_GE(failed, 1);
}

// "text/." and "text/.." are folders: the bulletins would be the hidden
// "text/..ANS" or "...ANS" beside it, where no BBS looks.
TEST_F(ProgramTest, BaseNameWhoseLastPartIsAFolderShowsUsageAndWritesNothing) {
  writeFile(log(), numberedCallerLog(2));
  ASSERT_EQ(::mkdir(dir_.file("text").c_str(), 0755), 0);
  const struct {
    const char* base;
    const char* end;
  } rows[] = {{"text/.", "."}, {"text/..", ".."}, {".", "."}, {"..", ".."}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.base);
    ChildSetup setup;
    setup.workingDirectory = dir_.file("text");
    setup.captureStandardError = true;
    ChildOutcome outcome = runQuorl({log(), row.base}, setup);
    EXPECT_EQ(outcome.status, kStatusUsage);
    EXPECT_NE(outcome.out.find("Incorrect Parameters"), std::string::npos);
    EXPECT_EQ(outcome.err, std::string("quorl: base name ") + row.base + " ends in '" + row.end +
                               "', a folder, not a file name; see man quorl\n");
    EXPECT_EQ(listDirectory(dir_.path()), (std::vector<std::string>{"LASTCALL.BBS", "text"}));
    EXPECT_TRUE(listDirectory(dir_.file("text")).empty());
  }
}

// A lone --version is the one line a packaged program answers with; what
// only looks like it is a wrong argument list, whose usage screen is the
// one every other wrong list gets, byte for byte.
TEST_F(ProgramTest, LoneVersionOptionNamesTheVersionAndNothingElseDoes) {
  ChildSetup setup;
  setup.workingDirectory = dir_.path();
  setup.captureStandardError = true;
  const std::string usageScreen = runQuorl({}, setup).out;
  ASSERT_NE(usageScreen.find("Incorrect Parameters"), std::string::npos);
  struct VersionRow {
    std::vector<std::string> arguments;
    int status;
    std::string out;  // empty: the usage screen
  };
  const VersionRow rows[] = {
      {{"--version"}, kStatusSuccess, "quorl " QUORL_VERSION "\n"},
      {{"--version", "--version", "--version"}, kStatusUsage, ""},
      {{"--version", "LASTCALL.BBS", "OUT"}, kStatusUsage, ""},
      {{"-version"}, kStatusUsage, ""},
      {{"--Version"}, kStatusUsage, ""},
      {{"--version="}, kStatusUsage, ""},
      {{"-V"}, kStatusUsage, ""},
  };
  for (const VersionRow& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.arguments));
    ChildOutcome outcome = runQuorl(row.arguments, setup);
    EXPECT_EQ(outcome.status, row.status);
    EXPECT_EQ(outcome.out, row.out.empty() ? usageScreen : row.out);
    if (row.status == kStatusSuccess) {
      EXPECT_EQ(outcome.err, "");
    }
    EXPECT_TRUE(listDirectory(dir_.path()).empty());
  }
}

// Standard output that cannot take the line is a write error, as for any
// other output, and not a success.
TEST_F(ProgramTest, VersionThatCannotBeWrittenIsAWriteError) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  ChildSetup setup;
  setup.standardOutput = full;
  setup.captureStandardError = true;
  ChildOutcome outcome = runQuorl({"--version"}, setup);
  ::close(full);
  EXPECT_EQ(outcome.status, 101);
  EXPECT_EQ(outcome.err, "quorl: cannot write to standard output: No space left on device\n");
}

}  // namespace
}  // namespace quorl
