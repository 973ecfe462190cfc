#include "io/posix_file_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "support/scoped_temp_dir.h"

namespace quorl {
namespace {

using testing::readFile;
using testing::ScopedTempDir;

// A write error that the early flush met is reported by the file's sync,
// although the kernel would tell the fsync after it nothing.
TEST(PosixFileSystemTest, SyncGivesTheErrorAnEarlyFlushMet) {
  struct Case {
    int flushError;
    int syncResult;
  };
  for (const Case c : {Case{0, 0}, Case{EIO, EIO}, Case{ENOSPC, ENOSPC}}) {
    SCOPED_TRACE(c.flushError);
    ScopedTempDir dir;
    std::promise<void> flushed;
    auto fs = std::make_unique<PosixFileSystem>([&](int) {
      flushed.set_value();
      return c.flushError;
    });
    FileHandle fd = kNoFile;
    ASSERT_EQ(fs->createExclusive(dir.file("OUT.ANS"), &fd), 0);
    const std::string text(100000, 'x');
    std::size_t written = 0;
    ASSERT_EQ(fs->write(fd, text.data(), text.size(), &written), 0);
    ASSERT_EQ(fs->startWriteback(fd, 0, written), 0);
    flushed.get_future().wait();
    EXPECT_EQ(fs->sync(fd), c.syncResult);
    EXPECT_EQ(fs->close(fd), 0);
    EXPECT_EQ(readFile(dir.file("OUT.ANS")).size(), written);
  }
}

// A bulletin given up without a sync is closed too; its number may then be
// another file's, so the early flush must be over by then.
TEST(PosixFileSystemTest, CloseWaitsForTheEarlyFlushOfItsFile) {
  ScopedTempDir dir;
  std::promise<void> begun;
  std::atomic<bool> ended{false};
  auto fs = std::make_unique<PosixFileSystem>([&](int) {
    begun.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ended = true;
    return 0;
  });
  FileHandle fd = kNoFile;
  ASSERT_EQ(fs->createExclusive(dir.file("OUT.ANS"), &fd), 0);
  std::size_t written = 0;
  ASSERT_EQ(fs->write(fd, "bytes", 5, &written), 0);
  ASSERT_EQ(fs->startWriteback(fd, 0, written), 0);
  begun.get_future().wait();
  EXPECT_EQ(fs->close(fd), 0);
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace quorl
