// The temporary file a bulletin is written to: without a name where the file
// system has such files, so that not even a kill leaves it behind; else a
// named one that is locked while written, and that a later run removes
// once its writer is gone.
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "bulletin/bulletin_file.h"
#include "gtest/gtest.h"
#include "support/bulletin_file_steps.h"
#include "support/faulty_file_system.h"
#include "support/scoped_temp_dir.h"

namespace quorl {
namespace {

using testing::FaultyFileSystem;
using testing::fileExists;
using testing::FsOp;
using testing::listDirectory;
using testing::readFile;
using testing::ScopedTempDir;
using testing::writeBulletin;
using testing::writeFile;

TEST(TemporaryFileTest, UnnamedTemporaryGetsANameOnlyForTheRename) {
  ScopedTempDir dir;
  const std::string target = dir.file("OUT.ANS");
  writeFile(target, "old");
  FaultyFileSystem fs;
  fs.allowUnnamedTemporaries();
  {
    BulletinFile out(fs, target);
    ASSERT_FALSE(out.create());
    // More than one block, so that some of it has reached the file.
    for (int i = 0; i < 200; ++i) out.put(std::string(1000, 'x'));
    EXPECT_GE(fs.calls(FsOp::kWrite), 1);
    // No name yet: the directory holds the old bulletin alone.
    EXPECT_EQ(listDirectory(dir.path()), std::vector<std::string>{"OUT.ANS"});
    ASSERT_FALSE(out.commit());
  }
  EXPECT_EQ(readFile(target), std::string(200000, 'x'));
  EXPECT_EQ(listDirectory(dir.path()), std::vector<std::string>{"OUT.ANS"});
  EXPECT_EQ(fs.calls(FsOp::kCreateExclusive), 0);
  ASSERT_EQ(fs.calls(FsOp::kNameTemporary), 1);
  for (const auto& call : fs.trace()) {
    if (call.op == FsOp::kNameTemporary) {
      EXPECT_EQ(call.path.rfind(dir.path() + "/.OUT.ANS.", 0), 0u) << call.path;
    }
  }
  EXPECT_EQ(fs.openDescriptors(), 0u);
}

TEST(TemporaryFileTest, UnnamedTemporaryFailuresLeaveNothingAndTheOldFile) {
  struct Row {
    const char* what;
    FsOp op;
    int nth;
    int error;
    BulletinFile::Step step;
  };
  using Step = BulletinFile::Step;
  const Row rows[] = {
      {"create", FsOp::kCreateTemporary, 1, EACCES, Step::kCreate},
      {"naming, disk full", FsOp::kNameTemporary, 1, ENOSPC, Step::kRename},
      {"sync", FsOp::kSync, 1, EIO, Step::kSync},
      {"close after the naming", FsOp::kClose, 1, EIO, Step::kClose},
      {"rename after the naming", FsOp::kRename, 1, EACCES, Step::kRename},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScopedTempDir dir;
    const std::string target = dir.file("OUT.ASC");
    writeFile(target, "old");
    FaultyFileSystem fs;
    fs.allowUnnamedTemporaries();
    fs.failCall(row.op, row.nth, row.error);
    {
      BulletinFile out(fs, target);
      auto failure = writeBulletin(out, [](ByteOutput& o) { o.put("new"); });
      ASSERT_TRUE(failure);
      EXPECT_EQ(failure->step, row.step);
      EXPECT_EQ(failure->error, row.error);
      EXPECT_EQ(failure->path, target);
    }
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(listDirectory(dir.path()), std::vector<std::string>{"OUT.ASC"});
    EXPECT_EQ(fs.openDescriptors(), 0u);
  }
}

TEST(TemporaryFileTest, NameTakenAtTheNamingIsTriedAgain) {
  ScopedTempDir dir;
  FaultyFileSystem fs;
  fs.allowUnnamedTemporaries();
  fs.failCall(FsOp::kNameTemporary, 1, EEXIST);
  {
    BulletinFile out(fs, dir.file("OUT.AVT"));
    ASSERT_FALSE(out.create());
    out.put("new");
    ASSERT_FALSE(out.commit());
  }
  EXPECT_EQ(readFile(dir.file("OUT.AVT")), "new");
  EXPECT_EQ(fs.calls(FsOp::kNameTemporary), 2);
  EXPECT_EQ(listDirectory(dir.path()), std::vector<std::string>{"OUT.AVT"});
}

TEST(TemporaryFileTest, NamedTemporaryIsLockedWhileItIsWritten) {
  ScopedTempDir dir;
  FaultyFileSystem fs;  // no unnamed files
  BulletinFile out(fs, dir.file("OUT.ANS"));
  ASSERT_FALSE(out.create());
  const std::vector<std::string> names = listDirectory(dir.path());
  ASSERT_EQ(names.size(), 1u);
  ASSERT_TRUE(names[0].starts_with(".OUT.ANS.")) << names[0];
  int other = ::open(dir.file(names[0]).c_str(), O_RDONLY);
  ASSERT_GE(other, 0);
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(errno, EWOULDBLOCK);
  ::close(other);
}

// Temporaries left by earlier runs, beside the target: which a new run
// removes and which it leaves.
TEST(TemporaryFileTest, AbandonedTemporariesOfTheTargetAreRemovedAndNothingElse) {
  ScopedTempDir dir;
  const std::vector<std::string> abandoned = {".OUT.ANS.abcdEFGH", ".OUT.ANS.01234567"};
  const std::vector<std::string> kept = {
      ".OUT.ANS.abcdEFG",    // one letter short
      ".OUT.ANS.abcdEFGHI",  // one letter more
      ".OUT.ANS.abcd-FGH",   // not a letter of the suffixes
      ".OUT.ASC.abcdEFGH",   // another bulletin's
      "OUT.ANS.abcdEFGH",    // not hidden
      ".OUT.ANS.lockedAA",   // its writer still holds it
      ".OUT.ANS.fifoAAAA",   // a FIFO, never opened
      ".OUT.ANS.dirAAAAA",   // a directory
  };
  for (const std::string& name : abandoned) writeFile(dir.file(name), "half a bulletin");
  for (const std::string& name : kept) {
    if (name == ".OUT.ANS.fifoAAAA") {
      ASSERT_EQ(::mkfifo(dir.file(name).c_str(), 0644), 0);
    } else if (name == ".OUT.ANS.dirAAAAA") {
      ASSERT_EQ(::mkdir(dir.file(name).c_str(), 0755), 0);
    } else {
      writeFile(dir.file(name), "someone's");
    }
  }
  int holder = ::open(dir.file(".OUT.ANS.lockedAA").c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  {
    BulletinFile out(platformFileSystem(), dir.file("OUT.ANS"));
    ASSERT_FALSE(out.create());
    out.put("new");
    ASSERT_FALSE(out.commit());
  }
  ::close(holder);
  std::vector<std::string> expected = kept;
  expected.push_back("OUT.ANS");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listDirectory(dir.path()), expected);
}

// Looking for leftovers and locking are best efforts: when the listing or a
// lock fails, the bulletin is still written, and the leftover stays.
TEST(TemporaryFileTest, FailedSearchForLeftoversNeitherFailsTheBulletinNorRemovesOne) {
  struct Row {
    const char* what;
    FsOp op;
    int nth;  // lockExclusive: 1 is the leftover's, 2 the new temporary's
  } const rows[] = {
      {"listing the directory", FsOp::kListDirectory, 1},
      {"locking the leftover", FsOp::kLockExclusive, 1},
      {"locking the new temporary", FsOp::kLockExclusive, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScopedTempDir dir;
    writeFile(dir.file(".OUT.ANS.abcdEFGH"), "half a bulletin");
    FaultyFileSystem fs;
    fs.failCall(row.op, row.nth, EIO);
    {
      BulletinFile out(fs, dir.file("OUT.ANS"));
      ASSERT_FALSE(out.create());
      out.put("new");
      ASSERT_FALSE(out.commit());
    }
    EXPECT_EQ(readFile(dir.file("OUT.ANS")), "new");
    const bool leftoverStays = row.nth == 1;
    EXPECT_EQ(fileExists(dir.file(".OUT.ANS.abcdEFGH")), leftoverStays);
    EXPECT_EQ(listDirectory(dir.path()).size(), leftoverStays ? 2u : 1u);
  }
}

TEST(TemporaryFileTest, TargetPathAtThePathLimitWorksBothWays) {
  ScopedTempDir dir;
  const std::size_t longest = PATH_MAX - 1;
  std::string directory = dir.path();
  while (longest - directory.size() > 1 + 200 + 1 + 100) {
    directory += "/" + std::string(200, 'd');
    ASSERT_EQ(::mkdir(directory.c_str(), 0755), 0);
  }
  const std::string target = directory + "/" + std::string(longest - directory.size() - 1, 't');
  ASSERT_EQ(target.size(), longest);
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    FaultyFileSystem fs;
    if (unnamed) fs.allowUnnamedTemporaries();
    {
      BulletinFile out(fs, target);
      ASSERT_FALSE(out.create());
      out.put(unnamed ? "unnamed" : "named");
      ASSERT_FALSE(out.commit());
    }
    EXPECT_EQ(readFile(target), unnamed ? "unnamed" : "named");
    EXPECT_EQ(listDirectory(directory).size(), 1u);
  }
}

}  // namespace
}  // namespace quorl
