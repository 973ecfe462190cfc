// A failure on a terminal that shows both standard output and standard
// error, as when the sysop runs the program by hand: the console's line
// first, then the diagnostic starting a row of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/caller_log_bytes.h"
#include "support/pty_run.h"
#include "support/scoped_temp_dir.h"
#include "support/vterm_screen.h"

namespace quorl::testing {
namespace {

struct FailureOnATerminal {
  const char* what;
  std::vector<std::string> arguments;  // relative to the run's directory
  std::string consoleRow;
  std::string diagnosticRow;
  int status;
};

TEST(DiagnosticOnATerminalTest, StartsOnTheRowBelowTheConsoleLine) {
  // clang-format off
  const FailureOnATerminal rows[] = {
      // The cannot-open and damaged-log lines end without a line end of their own.
      {"log missing", {"CALLS.LOG", "OUT"}, "\xE2\x96\xA0 Error opening LASTCALL.BBS",
       "quorl: cannot open CALLS.LOG: No such file or directory", 1},
      {"log damaged", {"DAMAGED.BBS", "OUT"}, "\xE2\x96\xA0 Invalid structure for LASTCALL.BBS",
       "quorl: DAMAGED.BBS: 2 bytes after record 1, the last whole one", 1},
      {"directory missing", {"LASTCALL.BBS", "text/OUT"}, "Runtime error 003 at 0001:0201.",
       "quorl: cannot create text/OUT.ANS: No such file or directory", 3},
  };
  // clang-format on
  for (const FailureOnATerminal& row : rows) {
    SCOPED_TRACE(row.what);
    ScopedTempDir dir;
    writeFile(dir.file("LASTCALL.BBS"), numberedCallerLog(1));
    writeFile(dir.file("DAMAGED.BBS"), numberedCallerLog(1) + "xy");
    // A terminal's usual modes, in which a line end also returns the cursor.
    PtyOptions options;
    options.raw = false;
    // On a short clock: the damaged log's wait is not the point here.
    std::vector<std::string> arguments = row.arguments;
    arguments.insert(arguments.begin(), "100");
    PtyRun run = runInPty(QUORL_QUICK_BINARY, arguments, dir.path(), options);
    EXPECT_EQ(run.exitStatus, row.status);
    VtermScreen screen;
    screen.feed(run.output);
    EXPECT_EQ(screen.rowText(1), row.consoleRow) << screen.screenText();
    EXPECT_EQ(screen.rowText(2), row.diagnosticRow) << screen.screenText();
    EXPECT_EQ(screen.rowText(3), "");
    EXPECT_EQ(screen.cursorColumn(), 1);
    EXPECT_EQ(screen.cursorRow(), 3);
  }
}

}  // namespace
}  // namespace quorl::testing
