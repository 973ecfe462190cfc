// The built program among the things a live system puts around it: a log
// that is not a plain file, a log that is also one of the bulletins, a
// console that cannot be written, arguments from an unset variable, paths
// as long as the system takes.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "driver/run.h"
#include "fixtures/caller_log_bytes.h"
#include "gtest/gtest.h"
#include "support/pass_table.h"
#include "support/program_run.h"
#include "support/scoped_temp_dir.h"
#include "support/stalled_run.h"

namespace quorl::testing {
namespace {

// The first three bytes are U+25A0, the black square, in UTF-8. The test compares the whole output
// with this line, so a single extra byte fails it.
const std::string kCannotOpenLine = "\xE2\x96\xA0 Error opening LASTCALL.BBS\r\n";

// Takes the setup by value, so the limit set here replaces whatever timeout the caller chose
// without changing the caller's own copy.
ChildOutcome runQuorl(const std::vector<std::string>& arguments, ChildSetup setup = {}) {
  // A run that hangs is ended instead of hanging the tests.
  setup.timeoutSeconds = 10;
  return runChild(QUORL_BINARY, arguments, setup);
}

// Binding is what makes the socket's entry in the directory, and the entry outlives the close. A
// failed ASSERT returns from this helper only, and the calling test goes on.
void makeSocket(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less, because the copy below also takes the terminating null: a path of exactly
  // sizeof sun_path bytes would write one byte past the array.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

TEST(SurroundingsTest, LogThatIsNotARegularFileIsTheCannotOpenLineAndNothingIsWritten) {
  ScopedTempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
  ASSERT_EQ(::mkdir(dir.file("directory").c_str(), 0755), 0);
  makeSocket(dir.file("socket"));
  ASSERT_EQ(::symlink(dir.file("fifo").c_str(), dir.file("link to fifo").c_str()), 0);
  struct Row {
    const char* what;
    std::string path;
  };
  const Row rows[] = {
      {"a FIFO with no writer", dir.file("fifo")},
      {"a link to a FIFO", dir.file("link to fifo")},
      {"an endless device", "/dev/zero"},
      {"an empty device", "/dev/null"},
      {"a socket", dir.file("socket")},
      {"a directory", dir.file("directory")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Listed afresh for each row once the FIFO, socket, directory and link exist, so the
    // comparison shows only what this run added or removed.
    const std::vector<std::string> before = listDirectory(dir.path());
    ChildOutcome outcome = runQuorl({row.path, dir.file("OUT")});
    // Opening a FIFO for reading normally blocks until a writer comes, and /dev/zero never ends. A
    // run caught in either is ended at the time limit, so no signal here means the program gave up
    // by itself.
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.status, kStatusCallerLogProblem);
    EXPECT_EQ(outcome.out, kCannotOpenLine);
    EXPECT_EQ(listDirectory(dir.path()), before);
  }
}

TEST(SurroundingsTest, LogThroughALinkIsRead) {
  ScopedTempDir dir;
  writeFile(dir.file("LASTCALL.BBS"), numberedCallerLog(7));
  // The target is a bare name, which the system resolves from the link's own directory, so the
  // link works whatever directory the program runs in.
  ASSERT_EQ(::symlink("LASTCALL.BBS", dir.file("calls").c_str()), 0);
  ChildOutcome outcome = runQuorl({dir.file("calls"), dir.file("OUT")});
  EXPECT_EQ(outcome.status, kStatusSuccess) << outcome.out;
  for (const PassRow& pass : kPassRows)
    EXPECT_FALSE(readFile(dir.file(std::string("OUT") + pass.extension)).empty()) << pass.extension;
}

TEST(SurroundingsTest, LogThatABulletinWouldReplaceIsRuntimeError5AndNothingIsWritten) {
  struct Row {
    const char* what;
    const char* logName;      // the log file itself
    const char* logArgument;  // what the command line names as the log
    const char* link;         // a link made to the log, if any
    bool symbolic;
    // Counts from 1, while kPassRows is indexed from 0, hence the pass - 1 below.
    unsigned pass;  // the number of the bulletin that would replace it
  };
  const Row rows[] = {
      {"the log is the .ANS", "CALLS.ANS", "CALLS.ANS", nullptr, false, 1},
      {"the log is the .ASC", "CALLS.ASC", "CALLS.ASC", nullptr, false, 2},
      {"the log is the .AVT", "CALLS.AVT", "CALLS.AVT", nullptr, false, 3},
      {"the .ASC is a hard link to the log", "LASTCALL.BBS", "LASTCALL.BBS", "CALLS.ASC", false, 2},
      {"the .AVT is a symbolic link to the log", "LASTCALL.BBS", "LASTCALL.BBS", "CALLS.AVT", true,
       3},
      {"the log is named through a link to the .ANS", "CALLS.ANS", "LASTCALL.BBS", "LASTCALL.BBS",
       true, 1},
  };
  const std::string logBytes = numberedCallerLog(12);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A new directory for each row, since rows reuse names: CALLS.ASC is the log itself in one and
    // a hard link to the log in another.
    ScopedTempDir dir;
    writeFile(dir.file(row.logName), logBytes);
    if (row.link != nullptr) {
      if (row.symbolic) {
        // A symbolic link's target is taken from the link's directory, so the bare name is enough.
        // The hard link below needs the full path, because link() resolves its names from the
        // test's working directory.
        ASSERT_EQ(::symlink(row.logName, dir.file(row.link).c_str()), 0);
      } else {
        ASSERT_EQ(::link(dir.file(row.logName).c_str(), dir.file(row.link).c_str()), 0);
      }
    }
    const std::vector<std::string> before = listDirectory(dir.path());
    ChildOutcome outcome = runQuorl({dir.file(row.logArgument), dir.file("CALLS")});
    EXPECT_EQ(outcome.out, inPass("Runtime error 005 at 0001:0201.\r\n", kPassRows[row.pass - 1]));
    EXPECT_EQ(outcome.status, 5);
    EXPECT_EQ(listDirectory(dir.path()), before);
    // The listing shows only names. A log overwritten in place would keep its name, so its bytes
    // are compared too.
    EXPECT_EQ(readFile(dir.file(row.logName)), logBytes);
  }
}

// Standard output that takes no message: closed, a full disk, a pipe whose
// reader has gone.
enum class DeadOut { kClosed, kFull, kPipeWithoutReader };

// The program on a short clock: the damaged log's wait is not the point.
int runWithDeadOut(const std::vector<std::string>& arguments, DeadOut out,
                   const std::string& workingDirectory) {
  std::vector<std::string> strings = {QUORL_QUICK_BINARY, "100"};
  strings.insert(strings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return -1;
  ::close(pipeFds[0]);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(workingDirectory.c_str()) != 0) ::_exit(126);
    switch (out) {
      case DeadOut::kClosed: ::close(1); break;
      case DeadOut::kFull: ::dup2(::open("/dev/full", O_WRONLY), 1); break;
      case DeadOut::kPipeWithoutReader: ::dup2(pipeFds[1], 1); break;
    }
    ::alarm(20);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

TEST(SurroundingsTest, ConsoleThatCannotBeWrittenLeavesTheStatusAsItIs) {
  ScopedTempDir dir;
  writeFile(dir.file("LASTCALL.BBS"), numberedCallerLog(3));
  // One byte beyond the numbered log is enough to make it damaged.
  writeFile(dir.file("DAMAGED.BBS"), numberedCallerLog(3) + "x");
  struct Row {
    const char* what;
    std::vector<std::string> arguments;
    int status;
  };
  const Row rows[] = {
      {"missing log", {dir.file("MISSING.BBS"), dir.file("OUT")}, 1},
      {"damaged log", {dir.file("DAMAGED.BBS"), dir.file("OUT")}, 1},
      {"one argument", {dir.file("LASTCALL.BBS")}, 2},
      {"three arguments", {dir.file("LASTCALL.BBS"), dir.file("OUT"), "more"}, 2},
      {"a runtime error keeps its number", {dir.file("LASTCALL.BBS"), dir.file("no/OUT")}, 3},
      {"success", {dir.file("LASTCALL.BBS"), dir.file("OUT")}, 0},
  };
  for (const Row& row : rows) {
    for (DeadOut out : {DeadOut::kClosed, DeadOut::kFull, DeadOut::kPipeWithoutReader}) {
      SCOPED_TRACE(std::string(row.what) + ", standard output " +
                   (out == DeadOut::kClosed ? "closed"
                    : out == DeadOut::kFull ? "/dev/full"
                                            : "a pipe without reader"));
      EXPECT_EQ(runWithDeadOut(row.arguments, out, dir.path()), row.status);
    }
  }
}

TEST(SurroundingsTest, BaseNameWithoutAFileNameIsAWrongArgument) {
  ScopedTempDir dir;
  writeFile(dir.file("LASTCALL.BBS"), numberedCallerLog(3));
  ASSERT_EQ(::mkdir(dir.file("text").c_str(), 0755), 0);
  struct Row {
    const char* what;
    std::vector<std::string> arguments;
  };
  const Row rows[] = {
      {"empty base name (an unset variable)", {dir.file("LASTCALL.BBS"), ""}},
      {"base name ending in a slash", {dir.file("LASTCALL.BBS"), dir.file("text") + "/"}},
      {"relative base name ending in a slash", {"LASTCALL.BBS", "text/"}},
      {"empty caller log", {"", dir.file("OUT")}},
      {"both empty", {"", ""}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ChildSetup setup;
    // The row with relative names finds its log only from here.
    setup.workingDirectory = dir.path();  // where hidden bulletins would land
    ChildOutcome outcome = runQuorl(row.arguments, setup);
    EXPECT_EQ(outcome.status, kStatusUsage);
    EXPECT_NE(outcome.out.find("Incorrect Parameters"), std::string::npos);
    // An empty base name would put .ANS in this directory, and "text/" would put it inside text,
    // so both are listed.
    EXPECT_EQ(listDirectory(dir.path()), (std::vector<std::string>{"LASTCALL.BBS", "text"}));
    EXPECT_TRUE(listDirectory(dir.file("text")).empty());
  }
}

// A base name whose bulletins' paths are exactly as long as the system
// takes; each temporary file's name is longer than its bulletin's.
TEST(SurroundingsTest, BulletinPathsAtTheSystemLimitWork) {
  ScopedTempDir dir;
  const std::string logBytes = numberedCallerLog(4);
  writeFile(dir.file("LASTCALL.BBS"), logBytes);
  // PATH_MAX counts the terminating null, so on Linux, where it is 4096, the longest path has 4095
  // bytes.
  const std::size_t longest = PATH_MAX - 1;
  const std::size_t nameSize = 100;  // base name, before the extension
  std::string directory = dir.path();
  // Sets aside 105 bytes for slash, base name and extension, and stops once one last directory
  // name of at most 250 fits the rest. From a 20-byte path 3970 bytes remain; 19 rounds of 201
  // leave 151, so the last name has 150. Each name stays below the usual limit of 255.
  while (longest - directory.size() - (1 + nameSize + 4) > 1 + 250) {
    directory += "/" + std::string(200, 'd');
    ASSERT_EQ(::mkdir(directory.c_str(), 0755), 0);
  }
  directory += "/" + std::string(longest - directory.size() - (1 + nameSize + 4) - 1, 'e');
  ASSERT_EQ(::mkdir(directory.c_str(), 0755), 0);
  const std::string base = directory + "/" + std::string(nameSize, 'b');
  ASSERT_EQ((base + ".ANS").size(), longest);

  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporary files" : "unnamed temporary files");
    int status = 0;
    std::string out;
    if (named) {
      StallSetup setup;
      setup.named = true;
      StalledRun run({"never", "1", dir.file("LASTCALL.BBS"), base}, setup);
      status = run.wait();
      out = run.out();
    } else {
      ChildOutcome outcome = runQuorl({dir.file("LASTCALL.BBS"), base});
      // Puts the exit status where a wait status holds it, so 2 becomes 512. Either way only a
      // normal exit with status 0 gives 0.
      status = outcome.status == -1 ? 1000 + outcome.signal : outcome.status << 8;
      out = outcome.out;
    }
    EXPECT_EQ(status, 0) << out;
    std::vector<std::string> names;
    for (const PassRow& pass : kPassRows) {
      names.push_back(std::string(nameSize, 'b') + pass.extension);
      EXPECT_FALSE(readFile(base + pass.extension).empty()) << pass.extension;
    }
    // The exact listing also catches a temporary file left behind. It relies on kPassRows being in
    // the listing's order.
    EXPECT_EQ(listDirectory(directory), names);
  }
}

}  // namespace
}  // namespace quorl::testing
