// The tests' pass table (tests/support/pass_table.h) held against what a
// run does, so that every driver test built from it stands on firm ground.
#include "support/pass_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "driver/run.h"
#include "fixtures/caller_log_bytes.h"
#include "support/faulty_file_system.h"
#include "support/memory_console.h"
#include "support/memory_diagnostics.h"
#include "support/scoped_temp_dir.h"

namespace quorl::testing {
namespace {

int run(const std::vector<std::string>& arguments, Console& console, FileSystem& fs) {
  return performRun(arguments, console, fs);
}

// The FaultyFileSystem has no fault set here and serves for its trace of calls. This pins what
// other tests take from the table: the order of the passes, their extensions, and the bytes
// expectedBulletin gives for a log.
TEST(PassTableTest, ARunWritesExactlyTheTablesBulletinsInItsOrder) {
  ScopedTempDir dir;
  const std::string logBytes = numberedCallerLog(30);
  writeFile(dir.file("LASTCALL.BBS"), logBytes);
  FaultyFileSystem fs;
  MemoryConsole console;
  ASSERT_EQ(run({dir.file("LASTCALL.BBS"), dir.file("OUT")}, console, fs), kStatusSuccess);

  // Each bulletin is created, written and put in place before the next.
  std::vector<std::string> created;
  std::vector<std::string> replaced;
  for (const FsCall& call : fs.trace()) {
    // A creation is traced under the temporary name and a rename under the name it puts in place,
    // so the two lists are kept apart and held against different names.
    if (call.op == FsOp::kCreateExclusive) created.push_back(call.path);
    if (call.op == FsOp::kRename) replaced.push_back(call.path);
  }
  std::vector<std::string> expected;
  for (const PassRow& pass : kPassRows) expected.push_back(dir.file("OUT") + pass.extension);
  EXPECT_EQ(replaced, expected);
  // A wrong count has to stop the test here, because the loop below uses positions in created to
  // index kPassRows.
  ASSERT_EQ(created.size(), std::size(kPassRows));
  // rfind limited to position 0 is a starts-with test: the temporary name is the bulletin's name
  // between two dots, as in .OUT.ANS., and the suffix after it is left open.
  for (std::size_t p = 0; p < created.size(); ++p)
    EXPECT_EQ(created[p].rfind(dir.file(std::string(".OUT") + kPassRows[p].extension + "."), 0), 0u)
        << created[p];

  std::vector<std::string> names = {"LASTCALL.BBS"};
  for (const PassRow& pass : kPassRows) {
    SCOPED_TRACE(pass.extension);
    names.push_back(std::string("OUT") + pass.extension);
    const std::string bulletin = readFile(dir.file("OUT") + pass.extension);
    EXPECT_EQ(bulletin, expectedBulletin(pass, logBytes));
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(listDirectory(dir.path()), names);
}

TEST(PassTableTest, RuntimeErrorsNameThePassByItsNumber) {
  // Pass p's bulletin cannot be created: no bulletin is put in place.
  const char* const lines[] = {
      "Runtime error 003 at 0001:0201.\r\n",
      "Runtime error 003 at 0002:0201.\r\n",
      "Runtime error 003 at 0003:0201.\r\n",
  };
  ASSERT_EQ(std::size(lines), std::size(kPassRows));
  for (std::size_t p = 0; p < std::size(kPassRows); ++p) {
    SCOPED_TRACE(kPassRows[p].extension);
    EXPECT_EQ(inPass(lines[0], kPassRows[p]), lines[p]);
    ScopedTempDir dir;
    writeFile(dir.file("LASTCALL.BBS"), numberedCallerLog(3));
    FaultyFileSystem fs;
    fs.failCall(FsOp::kCreateExclusive, static_cast<int>(p) + 1, ENOENT);
    MemoryConsole console;
    EXPECT_EQ(run({dir.file("LASTCALL.BBS"), dir.file("OUT")}, console, fs), 3);
    EXPECT_EQ(console.transcript(), lines[p]);
    EXPECT_EQ(listDirectory(dir.path()), std::vector<std::string>{"LASTCALL.BBS"});
  }
}

}  // namespace
}  // namespace quorl::testing
