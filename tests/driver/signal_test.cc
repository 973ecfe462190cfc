// A run stopped by a signal in the middle of a bulletin leaves no temporary
// file behind, and the old bulletin stays as it was.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "gtest/gtest.h"
#include "support/caller_log_bytes.h"
#include "support/scoped_temp_dir.h"

namespace quorl::testing {
namespace {

class StopBySignal : public ::testing::TestWithParam<int> {};

TEST_P(StopBySignal, RemovesTheUnfinishedBulletin) {
  const int stopSignal = GetParam();
  ScopedTempDir dir;
  // The log is a pipe the test keeps open, so the program waits in the
  // middle of its first bulletin for as long as the test likes.
  std::string log = dir.file("LASTCALL.BBS");
  ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
  writeFile(dir.file("YESTERDY.ANS"), "yesterday's bulletin");

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, 1);
    ::execl(QUORL_BINARY, QUORL_BINARY, log.c_str(), dir.file("YESTERDY").c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int writer = ::open(log.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  std::string record = RecordBytes().name("Early Caller").speed(2400).bytes();
  ASSERT_EQ(::write(writer, record.data(), record.size()),
            static_cast<ssize_t>(record.size()));

  // Wait (bounded) until the temporary bulletin is there.
  bool temporarySeen = false;
  for (int i = 0; i < 500 && !temporarySeen; ++i) {
    temporarySeen = listDirectory(dir.path()).size() == 3;
    if (!temporarySeen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(temporarySeen) << "the program never started its bulletin";

  ASSERT_EQ(::kill(child, stopSignal), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(writer);

  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), stopSignal);
  EXPECT_EQ(listDirectory(dir.path()),
            (std::vector<std::string>{"LASTCALL.BBS", "YESTERDY.ANS"}));
  EXPECT_EQ(readFile(dir.file("YESTERDY.ANS")), "yesterday's bulletin");
}

INSTANTIATE_TEST_SUITE_P(Signals, StopBySignal,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
}  // namespace quorl::testing
