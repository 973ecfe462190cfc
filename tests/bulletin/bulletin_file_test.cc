#include "bulletin/bulletin_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "io/posix_file_system.h"

#include "support/bulletin_file_steps.h"
#include "support/faulty_file_system.h"
#include "support/scoped_temp_dir.h"

namespace quorl {
namespace {

using testing::FaultyFileSystem;
using testing::FsOp;
using testing::listDirectory;
using testing::readFile;
using testing::ScopedTempDir;
using testing::writeBulletin;
using testing::writeFile;

// More than one 64 KiB drain, with no period that a lost or repeated block
// would hide behind.
std::string bigText() {
  std::string text;
  // Counting gives "0,1,2,...", so a block lost or out of place breaks the sequence. 200000 bytes
  // hold three full 64 KiB blocks (196608 bytes) and a rest, enough for the table of failures
  // below to reach a third write.
  for (int i = 0; text.size() < 200000; ++i) text += std::to_string(i) + ',';
  return text;
}

// As the writers do: many small pieces.
void putInPieces(ByteOutput& out, const std::string& text) {
  for (std::size_t at = 0; at < text.size(); at += 100) out.put(text.substr(at, 100));
}

TEST(BulletinFileTest, CommitReplacesTheTargetWithEverythingWritten) {
  ScopedTempDir dir;
  const std::string target = dir.file("OUT.ASC");
  writeFile(target, "old bulletin");
  const std::string text = bigText();
  FaultyFileSystem fs;
  {
    BulletinFile out(fs, target);
    // create() and commit() return the failure, if there was one, so false means success.
    ASSERT_FALSE(out.create());
    // The temporary file is a hidden one beside the target.
    const std::vector<std::string> names = listDirectory(dir.path());
    // The old target and the temporary file; the next check counts on the name with the leading
    // dot being listed first.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].rfind(".OUT.ASC.", 0), 0u) << names[0];
    // 70000 bytes are more than one 64 KiB block, so the single character and the repeated one
    // land in the middle of the stream, after a drain. All three forms of put() must keep their
    // order.
    out.put(text.substr(0, 70000));
    out.put('!');
    out.put(3, '\x01');
    out.put(text.substr(70000));
    EXPECT_EQ(readFile(target), "old bulletin");  // not replaced before commit
    ASSERT_FALSE(out.commit());
  }
  EXPECT_EQ(readFile(target), text.substr(0, 70000) + "!\x01\x01\x01" + text.substr(70000));
  EXPECT_EQ(listDirectory(dir.path()), std::vector<std::string>{"OUT.ASC"});
  EXPECT_GE(fs.calls(FsOp::kWrite), 2);  // drained in blocks, not at the end only
  EXPECT_EQ(fs.calls(FsOp::kSync), 1);
  EXPECT_EQ(fs.calls(FsOp::kSyncDirectory), 1);
  // Once renamed, the temporary name may belong to someone else's file.
  EXPECT_EQ(fs.calls(FsOp::kRemove), 0);
  // Counted after the scope: commit() and the destructor together must leave nothing open.
  EXPECT_EQ(fs.openDescriptors(), 0u);
}

// A large bulletin asks the disk to start on its bytes as it grows, in
// order and only on bytes already written, and is still synced in full
// before it is renamed into place. The hint may fail without harm.
TEST(BulletinFileTest, LargeBulletinStartsWritebackAsItGrowsAndIsStillSynced) {
  std::string text;
  // 10 MiB is large enough for several hints; the check below needs at least two.
  for (int i = 0; text.size() < 10 * 1024 * 1024; ++i) text += std::to_string(i) + ',';
  for (const bool hintFails : {false, true}) {
    SCOPED_TRACE(hintFails ? "the writeback hint fails" : "the hint is taken");
    ScopedTempDir dir;
    FaultyFileSystem fs;
    // Only the first hint fails. Everything below must hold all the same, including the later
    // hints and the commit.
    if (hintFails) fs.failCall(FsOp::kStartWriteback, 1, EIO);
    {
      BulletinFile out(fs, dir.file("OUT.ANS"));
      ASSERT_FALSE(out.create());
      out.put(text);
      ASSERT_FALSE(out.commit());
    }
    EXPECT_EQ(readFile(dir.file("OUT.ANS")), text);
    ASSERT_GE(fs.calls(FsOp::kStartWriteback), 2);
    // The ranges must join without gap or overlap: each starts where the one before ended, the
    // first at 0.
    std::uint64_t next = 0;
    for (const testing::Writeback& w : fs.writebacks()) {
      EXPECT_EQ(w.offset, next);
      EXPECT_GT(w.length, 0u);
      // A hint may reach no further than the bytes written by the time it was given.
      EXPECT_LE(w.offset + w.length, w.writtenBefore);
      next = w.offset + w.length;
    }
    // The whole file is synced after the last hint, before the rename.
    const std::vector<testing::FsCall>& trace = fs.trace();
    // Each index ends up at the last call of its kind. A rename that never happened would stay 0
    // and fail the final comparison.
    std::size_t lastHint = 0, sync = 0, rename = 0;
    for (std::size_t i = 0; i < trace.size(); ++i) {
      if (trace[i].op == FsOp::kStartWriteback) lastHint = i;
      if (trace[i].op == FsOp::kSync) sync = i;
      if (trace[i].op == FsOp::kRename) rename = i;
    }
    EXPECT_EQ(fs.calls(FsOp::kSync), 1);
    EXPECT_LT(lastHint, sync);
    EXPECT_LT(sync, rename);
  }
}

// A bulletin that stays under one writeback step (a night's) is left to
// its sync alone: no hint, so on Linux no flush thread and no flush. One
// just over a step has the step hinted as it is written and the rest at
// finish(), so the sync before the rename has little left.
TEST(BulletinFileTest, OnlyABulletinOverAWritebackStepAsksForWriteback) {
  constexpr std::size_t kStep = 4 * 1024 * 1024;
  struct Row {
    std::size_t size;
    std::vector<testing::Writeback> hints;  // offset, length, written before
  };
  const Row rows[] = {
      {40000, {}},
      {kStep - 1, {}},
      {kStep + 1, {{0, kStep, kStep}, {kStep, 1, kStep + 1}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.size);
    ScopedTempDir dir;
    FaultyFileSystem fs;
    const std::string text(row.size, 'x');
    {
      BulletinFile out(fs, dir.file("OUT.ANS"));
      ASSERT_FALSE(out.create());
      putInPieces(out, text);
      ASSERT_FALSE(out.commit());
    }
    EXPECT_EQ(readFile(dir.file("OUT.ANS")).size(), row.size);
    ASSERT_EQ(fs.writebacks().size(), row.hints.size());
    for (std::size_t i = 0; i < row.hints.size(); ++i) {
      EXPECT_EQ(fs.writebacks()[i].offset, row.hints[i].offset);
      EXPECT_EQ(fs.writebacks()[i].length, row.hints[i].length);
      EXPECT_EQ(fs.writebacks()[i].writtenBefore, row.hints[i].writtenBefore);
    }
    EXPECT_EQ(fs.calls(FsOp::kSync), 1);
  }
}

// On Linux that means a night's bulletins start no thread and no early
// flush: the process has no more threads once they are in place (the
// platform's file system may have one from an earlier test). A large one
// is flushed on the thread of its file system as it grows.
TEST(BulletinFileTest, OnlyALargeBulletinStartsTheFlushThread) {
  auto threads = [] {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
      ++count;
    return count;
  };
  const std::size_t before = threads();
  for (const std::size_t size : {std::size_t{40000}, std::size_t{10 * 1024 * 1024}}) {
    SCOPED_TRACE(size);
    const bool large = size > 4 * 1024 * 1024;
    ScopedTempDir dir;
    std::atomic<int> flushes{0};
    PosixFileSystem fs([&](int) {
      ++flushes;
      return 0;
    });
    for (const char* name : {"OUT.ANS", "OUT.ASC", "OUT.AVT"}) {
      BulletinFile out(fs, dir.file(name));
      ASSERT_FALSE(out.create());
      putInPieces(out, std::string(size, 'x'));
      ASSERT_FALSE(out.commit());
    }
    EXPECT_EQ(threads(), before + (large ? 1 : 0));
    if (large) {
      EXPECT_GE(flushes, 1);
    } else {
      EXPECT_EQ(flushes, 0);
    }
  }
}

// Once its replacement is made, the old bulletin's cached pages are let
// go (a hint the file system takes or not), and the old bulletin stays as
// it was until the rename; a create that fails asks for nothing.
TEST(BulletinFileTest, CreateLetsTheOldBulletinsCacheGoAndNothingElse) {
  ScopedTempDir dir;
  const std::string target = dir.file("OUT.ANS");
  writeFile(target, "old bulletin");
  FaultyFileSystem fs;
  {
    BulletinFile out(fs, target);
    ASSERT_FALSE(out.create());
    std::vector<std::string> released;
    for (const testing::FsCall& call : fs.trace())
      if (call.op == FsOp::kReleaseCached) released.push_back(call.path);
    EXPECT_EQ(released, std::vector<std::string>{target});
    out.put("new bulletin");
    EXPECT_EQ(readFile(target), "old bulletin");
    ASSERT_FALSE(out.commit());
  }
  EXPECT_EQ(readFile(target), "new bulletin");
  FaultyFileSystem failing;
  BulletinFile absent(failing, dir.file("missing/OUT.ANS"));
  EXPECT_TRUE(absent.create());
  EXPECT_EQ(failing.calls(FsOp::kReleaseCached), 0);
}

TEST(BulletinFileTest, WritesThatTakeOnlyPartOfTheBytesAreContinued) {
  ScopedTempDir dir;
  const std::string text = bigText();
  FaultyFileSystem fs;
  // With at most 1000 bytes taken by a write, the text needs at least 200 writes, each going on
  // where the last one stopped.
  fs.limitWrites(1000);
  {
    BulletinFile out(fs, dir.file("OUT.ASC"));
    ASSERT_FALSE(out.create());
    out.put(text);
    ASSERT_FALSE(out.commit());
  }
  EXPECT_EQ(readFile(dir.file("OUT.ASC")), text);
}

TEST(BulletinFileTest, EmptyBulletinIsCommittedAsAnEmptyFile) {
  ScopedTempDir dir;
  {
    // No put() at all: the commit must still make the file.
    BulletinFile out(platformFileSystem(), dir.file("OUT.ASC"));
    ASSERT_FALSE(out.create());
    ASSERT_FALSE(out.commit());
  }
  EXPECT_TRUE(testing::fileExists(dir.file("OUT.ASC")));
  EXPECT_EQ(readFile(dir.file("OUT.ASC")), "");
}

TEST(BulletinFileTest, WithoutCommitNothingIsLeftAndTheOldFileStays) {
  ScopedTempDir dir;
  const std::string target = dir.file("OUT.ASC");
  writeFile(target, "old bulletin");
  FaultyFileSystem fs;
  {
    BulletinFile out(fs, target);
    ASSERT_FALSE(out.create());
    putInPieces(out, bigText());  // some of it reached the temporary file
    // Makes sure the temporary file really held data; otherwise the test would show nothing about
    // clearing up a half-written one.
    EXPECT_GE(fs.calls(FsOp::kWrite), 1);
  }
  EXPECT_EQ(readFile(target), "old bulletin");
  EXPECT_EQ(listDirectory(dir.path()), std::vector<std::string>{"OUT.ASC"});
  EXPECT_EQ(fs.openDescriptors(), 0u);
}

TEST(BulletinFileTest, EachFailureIsGivenAndLeavesTheOldFileAlone) {
  // One failure and what must follow from it: the nth call of op, counted from 1, fails with
  // error, and the result must name step.
  struct Row {
    const char* what;
    FsOp op;
    int nth;
    int error;  // -1: a write of nothing
    BulletinFile::Step step;
    bool replaced;  // the new file stands even so
  };
  using Step = BulletinFile::Step;
  // The rows follow the order in which a bulletin is written. Up to the rename the old file must
  // survive; the directory sync comes after it, so there the new content is already in place.
  const Row rows[] = {
      {"create", FsOp::kCreateExclusive, 1, EACCES, Step::kCreate, false},
      {"first write", FsOp::kWrite, 1, ENOSPC, Step::kWrite, false},
      {"later write", FsOp::kWrite, 3, EIO, Step::kWrite, false},
      {"write of nothing", FsOp::kWrite, 2, -1, Step::kWrite, false},
      {"sync", FsOp::kSync, 1, EIO, Step::kSync, false},
      {"close", FsOp::kClose, 1, EIO, Step::kClose, false},
      {"rename", FsOp::kRename, 1, EXDEV, Step::kRename, false},
      {"directory sync", FsOp::kSyncDirectory, 1, EIO, Step::kDirectorySync, true},
  };
  const std::string text = bigText();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScopedTempDir dir;
    const std::string target = dir.file("B.AVT");
    writeFile(target, "old bulletin");
    FaultyFileSystem fs;
    // A write that takes no bytes sets no error number, so it is set up differently and expected
    // to be reported as 0.
    if (row.error < 0) {
      fs.shortWrite(row.nth);
    } else {
      fs.failCall(row.op, row.nth, row.error);
    }
    {
      BulletinFile out(fs, target);
      // This one call has to give back failures from the create up to the directory sync, so the
      // table needs no separate handling for each step.
      auto failure = writeBulletin(out, [&](ByteOutput& o) { putInPieces(o, text); });
      ASSERT_TRUE(failure);
      EXPECT_EQ(failure->step, row.step);
      EXPECT_EQ(failure->error, row.error < 0 ? 0 : row.error);
      // The sysop knows the bulletin by its own name, not its temporary's.
      EXPECT_EQ(failure->path, row.step == Step::kDirectorySync ? dir.path() : target);
      // After a failed write nothing more is written.
      if (row.step == Step::kWrite) {
        // The failing call is counted too: when write 3 fails, the count stays at 3 although most
        // of the pieces may still be put.
        EXPECT_EQ(fs.calls(FsOp::kWrite), row.nth);
      }
    }
    // Read after the scope, when the destructor has removed what a failed run left behind.
    EXPECT_EQ(readFile(target), row.replaced ? text : "old bulletin");
    EXPECT_EQ(listDirectory(dir.path()), std::vector<std::string>{"B.AVT"});
    EXPECT_EQ(fs.openDescriptors(), 0u);
  }
}

TEST(BulletinFileTest, ClashingTemporaryNamesAreRetriedWithNewNames) {
  ScopedTempDir dir;
  FaultyFileSystem fs;
  // Two clashes in a row, so that the third try is the one that succeeds.
  fs.failCall(FsOp::kCreateExclusive, 1, EEXIST);
  fs.failCall(FsOp::kCreateExclusive, 2, EEXIST);
  {
    BulletinFile out(fs, dir.file("OUT.ASC"));
    ASSERT_FALSE(out.create());
    out.put("text");
    ASSERT_FALSE(out.commit());
  }
  EXPECT_EQ(readFile(dir.file("OUT.ASC")), "text");
  // An ASSERT because the comparisons below index three names.
  ASSERT_EQ(fs.calls(FsOp::kCreateExclusive), 3);
  std::vector<std::string> tried;
  for (const auto& call : fs.trace())
    if (call.op == FsOp::kCreateExclusive) tried.push_back(call.path);
  EXPECT_NE(tried[0], tried[1]);
  EXPECT_NE(tried[1], tried[2]);
}

TEST(BulletinFileTest, GivesUpWhenEveryTemporaryNameClashes) {
  ScopedTempDir dir;
  FaultyFileSystem fs;
  // Far more clashes than should be tried. Without a limit of its own, create() would succeed at
  // call 1001.
  for (int i = 1; i <= 1000; ++i) fs.failCall(FsOp::kCreateExclusive, i, EEXIST);
  {
    BulletinFile out(fs, dir.file("OUT.ASC"));
    auto failure = out.create();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->step, BulletinFile::Step::kCreate);
    EXPECT_EQ(failure->error, EEXIST);
  }
  EXPECT_LT(fs.calls(FsOp::kCreateExclusive), 1000);  // it stops by itself
  EXPECT_TRUE(listDirectory(dir.path()).empty());
}

// The missing directory is reported by create(), before any text is written, and is not made on
// the way.
TEST(BulletinFileTest, MissingDirectoryFailsTheCreate) {
  ScopedTempDir dir;
  {
    BulletinFile out(platformFileSystem(), dir.file("nowhere/OUT.ASC"));
    auto failure = out.create();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->step, BulletinFile::Step::kCreate);
    EXPECT_EQ(failure->error, ENOENT);
  }
  EXPECT_TRUE(listDirectory(dir.path()).empty());
}

TEST(BulletinFileTest, TargetThatIsADirectoryFailsTheRenameAndKeepsIt) {
  ScopedTempDir dir;
  // A file cannot be renamed over a directory, so the failure comes only after all the text has
  // been written to the temporary file, which must then go away.
  ASSERT_EQ(::mkdir(dir.file("OUT.ASC").c_str(), 0755), 0);
  writeFile(dir.file("OUT.ASC/inside"), "x");
  {
    BulletinFile out(platformFileSystem(), dir.file("OUT.ASC"));
    auto failure = writeBulletin(out, [](ByteOutput& o) { o.put("text"); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->step, BulletinFile::Step::kRename);
    EXPECT_EQ(failure->error, EISDIR) << std::strerror(failure->error);
  }
  EXPECT_EQ(listDirectory(dir.path()), std::vector<std::string>{"OUT.ASC"});
  EXPECT_EQ(readFile(dir.file("OUT.ASC/inside")), "x");
}

TEST(BulletinFileTest, ReadOnlyOldFileInAWritableDirectoryIsReplaced) {
  ScopedTempDir dir;
  const std::string target = dir.file("OUT.ASC");
  writeFile(target, "old");
  // A rename needs write permission on the directory, not on the file being replaced, so mode 0444
  // must not stand in the way.
  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  {
    BulletinFile out(platformFileSystem(), target);
    ASSERT_FALSE(out.create());
    out.put("new");
    ASSERT_FALSE(out.commit());
  }
  EXPECT_EQ(readFile(target), "new");
}

TEST(BulletinFileTest, TargetNameAtTheFileSystemLimitStillWorks) {
  ScopedTempDir dir;
  // 255 bytes is the longest name; the temporary file must fit beside it.
  const std::string longest = dir.file(std::string(251, 'x') + ".ASC");
  {
    BulletinFile out(platformFileSystem(), longest);
    ASSERT_FALSE(out.create());
    out.put("text");
    ASSERT_FALSE(out.commit());
  }
  EXPECT_EQ(readFile(longest), "text");
  EXPECT_EQ(listDirectory(dir.path()).size(), 1u);

  // One byte more cannot be a name at all: the rename says so.
  {
    // 252 + 4 = 256 bytes. The shortened temporary name can still be created, which is why the
    // error appears no earlier than the rename.
    BulletinFile out(platformFileSystem(), dir.file(std::string(252, 'x') + ".ASC"));
    auto failure = writeBulletin(out, [](ByteOutput& o) { o.put("text"); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->step, BulletinFile::Step::kRename);
    EXPECT_EQ(failure->error, ENAMETOOLONG);
  }
  EXPECT_EQ(listDirectory(dir.path()).size(), 1u);
}

}  // namespace
}  // namespace quorl
