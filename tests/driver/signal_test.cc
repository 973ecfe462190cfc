// A run stopped by a signal in the middle of a bulletin leaves no temporary
// file behind, and the old bulletin stays as it was.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "gtest/gtest.h"
#include "support/caller_log_bytes.h"
#include "support/pass_table.h"
#include "support/scoped_temp_dir.h"

namespace quorl::testing {
namespace {

class StopBySignal : public ::testing::TestWithParam<int> {};

TEST_P(StopBySignal, RemovesTheUnfinishedBulletin) {
  const int stopSignal = GetParam();
  ScopedTempDir dir;
  std::string log = dir.file("LASTCALL.BBS");
  writeFile(log, RecordBytes().name("Early Caller").speed(2400).bytes());
  const std::string first = std::string("YESTERDY") + kPassRows[0].extension;
  writeFile(dir.file(first), "yesterday's bulletin");

  // The program stops before the first write of its first bulletin and
  // says so on standard error.
  int said[2];
  ASSERT_EQ(::pipe(said), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, 1);
    ::dup2(said[1], 2);
    ::execl(QUORL_STALLING_BINARY, QUORL_STALLING_BINARY, "write", "1", log.c_str(),
            dir.file("YESTERDY").c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(said[1]);
  char word[16] = {};
  ASSERT_GT(::read(said[0], word, sizeof word - 1), 0);
  ::close(said[0]);
  ASSERT_STREQ(word, "stalled\n");
  ASSERT_EQ(listDirectory(dir.path()).size(), 3u) << "no temporary bulletin";

  ASSERT_EQ(::kill(child, stopSignal), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);

  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), stopSignal);
  EXPECT_EQ(listDirectory(dir.path()),
            (std::vector<std::string>{"LASTCALL.BBS", first}));
  EXPECT_EQ(readFile(dir.file(first)), "yesterday's bulletin");
}

INSTANTIATE_TEST_SUITE_P(Signals, StopBySignal,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
}  // namespace quorl::testing
