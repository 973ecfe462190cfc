#include "io/posix_file_system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/scoped_temp_dir.h"

namespace quorl {
namespace {

using testing::fileExists;
using testing::listDirectory;
using testing::readFile;
using testing::ScopedTempDir;
using testing::writeFile;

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

// A temporary is made only where no file is, so that the program never
// writes into a file it did not make: a name that is taken, by a file or a
// symbolic link to one (or to where one would be), is refused with EEXIST
// and what it names stays as it was.
TEST(PosixFileSystemTest, ExclusiveCreateRefusesANameThatIsTaken) {
  ScopedTempDir dir;
  const std::string precious = dir.file("precious");
  writeFile(precious, "the sysop's bytes");
  writeFile(dir.file("taken"), "an old file");
  ASSERT_EQ(::symlink(precious.c_str(), dir.file("link").c_str()), 0);
  ASSERT_EQ(::symlink(dir.file("nowhere").c_str(), dir.file("dangling").c_str()), 0);
  struct Row {
    const char* name;
    const char* bytes;  // what the name reads as, before and after
  };
  for (const Row row :
       {Row{"taken", "an old file"}, Row{"link", "the sysop's bytes"}, Row{"dangling", nullptr}}) {
    SCOPED_TRACE(row.name);
    FileHandle fd = kNoFile;
    EXPECT_EQ(platformFileSystem().createExclusive(dir.file(row.name), &fd), EEXIST);
    EXPECT_EQ(fd, kNoFile);
    if (fd != kNoFile) {
      EXPECT_EQ(platformFileSystem().close(fd), 0);
    }
    if (row.bytes != nullptr) {
      EXPECT_EQ(readFile(dir.file(row.name)), row.bytes);
    }
  }
  EXPECT_EQ(readFile(precious), "the sysop's bytes");
  EXPECT_FALSE(fileExists(dir.file("nowhere")));
  EXPECT_EQ(listDirectory(dir.path()),
            (std::vector<std::string>{"dangling", "link", "precious", "taken"}));
}

}  // namespace
}  // namespace quorl
