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
#include <optional>
#include <string>
#include <vector>

#include "bulletin/bulletin_file.h"
#include "gtest/gtest.h"
#include "io/temporary_name.h"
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
// removes, and the many that only look a little like one and stay.
constexpr std::string_view kHeader = "\x1B[?7h\x1B[40m\x1B[2J";
const LeftoverRules kRules{kHeader, {}, {}};

std::string leftover(const std::string& unique, const std::string& target = "OUT.ANS") {
  return temporaryName(target, unique);
}

TEST(TemporaryFileTest, AbandonedTemporariesOfTheTargetAreRemovedAndNothingElse) {
  ScopedTempDir dir;
  struct Abandoned {
    std::string name;
    std::string bytes;
  };
  const Abandoned abandoned[] = {
      {leftover("abcdefghijkl"), std::string(kHeader) + "half a bulletin"},
      {leftover("012345678901"), std::string(kHeader.substr(0, 4))},  // killed at its first write
      {leftover("zzzzzzzzzzzz"), ""},                                 // killed after the create
  };
  const std::string someone = std::string(kHeader) + "someone's";
  const std::vector<std::string> kept = {
      ".OUT.ANS.abcdEFGH",                  // the old form
      ".OUT.ANS.20260101",                  // a dated backup
      leftover("abcdefghijk"),              // one character short
      leftover("Abcdefghijkl"),             // not a character of the unique part
      leftover("abcdefghijkl", "OUT.ASC"),  // another bulletin's
      leftover("lockedlocked"),             // its writer still holds it
      leftover("otherstarted"),             // does not begin as the bulletin does
      leftover("fifofifofifo"),             // a FIFO, never opened
      leftover("dirdirdirdir"),             // a directory
      leftover("linklinklink"),             // a link, not followed
  };
  for (const Abandoned& file : abandoned) writeFile(dir.file(file.name), file.bytes);
  for (const std::string& name : kept) {
    if (name == leftover("fifofifofifo")) {
      ASSERT_EQ(::mkfifo(dir.file(name).c_str(), 0644), 0);
    } else if (name == leftover("dirdirdirdir")) {
      ASSERT_EQ(::mkdir(dir.file(name).c_str(), 0755), 0);
    } else if (name == leftover("linklinklink")) {
      ASSERT_EQ(::symlink("target", dir.file(name).c_str()), 0);
    } else {
      writeFile(dir.file(name), name == leftover("otherstarted") ? "someone's" : someone);
    }
  }
  writeFile(dir.file("target"), someone);
  int holder = ::open(dir.file(leftover("lockedlocked")).c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  {
    BulletinFile out(platformFileSystem(), dir.file("OUT.ANS"));
    ASSERT_FALSE(out.create(kRules));
    out.put("new");
    ASSERT_FALSE(out.commit());
  }
  ::close(holder);
  std::vector<std::string> expected = kept;
  expected.push_back("OUT.ANS");
  expected.push_back("target");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listDirectory(dir.path()), expected);
  EXPECT_EQ(readFile(dir.file("target")), someone);
}

// A killed run's temporary and the old bulletin it kept aside are both
// found in one read of the folder; a name that fits neither form exactly,
// though it is as long, stays.
TEST(TemporaryFileTest, BothKindsOfLeftoverGoInOneReadOfTheFolder) {
  ScopedTempDir dir;
  const std::string target = dir.file("OUT.ANS");
  writeFile(target, "old");
  const std::string abandoned = leftover("abcdefghijkl");
  const std::string keptAside = temporaryName("OUT.ANS", "mnopqrstuvwx", TemporaryKind::kOld);
  const std::vector<std::string> others = {
      ".OUT.ANS.quorl-xyz-abcdefghijkl",  // as long as both forms, of neither
      temporaryName("OUT.ASC", "mnopqrstuvwx", TemporaryKind::kOld),  // another bulletin's
  };
  writeFile(dir.file(abandoned), std::string(kHeader) + "half a bulletin");
  ASSERT_EQ(::link(target.c_str(), dir.file(keptAside).c_str()), 0);
  for (const std::string& name : others) writeFile(dir.file(name), std::string(kHeader));
  FaultyFileSystem fs;
  {
    BulletinFile out(fs, target);
    ASSERT_FALSE(out.create(kRules));
    EXPECT_EQ(fs.calls(FsOp::kVisitNames), 1);
    out.put("new");
    ASSERT_FALSE(out.commit());
  }
  std::vector<std::string> expected = others;
  expected.push_back("OUT.ANS");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listDirectory(dir.path()), expected);
  EXPECT_EQ(readFile(target), "new");
}

// A leftover that is the caller log or a bulletin under another name, or
// another user's, stays.
TEST(TemporaryFileTest, TheLogABulletinOrAnotherUsersFileIsNeverALeftover) {
  ScopedTempDir dir;
  const std::string bytes = std::string(kHeader) + "calls";
  writeFile(dir.file("LASTCALL.BBS"), bytes);
  writeFile(dir.file("OUT.ASC"), bytes);
  ASSERT_EQ(::link(dir.file("LASTCALL.BBS").c_str(), dir.file(leftover("logloglogLOG")).c_str()),
            0);
  ASSERT_EQ(::link(dir.file("OUT.ASC").c_str(), dir.file(leftover("bulletinbull")).c_str()), 0);
  std::vector<std::string> expected = {"LASTCALL.BBS", "OUT.ANS", "OUT.ASC",
                                       leftover("bulletinbull"), leftover("logloglogLOG")};
  if (::geteuid() == 0) {
    writeFile(dir.file(leftover("nobodysnobod")), bytes);
    ASSERT_EQ(::chown(dir.file(leftover("nobodysnobod")).c_str(), 65534, 65534), 0);
    expected.push_back(leftover("nobodysnobod"));
  }
  FileHandle log = kNoFile;
  ASSERT_EQ(platformFileSystem().openForReading(dir.file("LASTCALL.BBS"), &log), 0);
  FileIdentity logIdentity;
  ASSERT_EQ(platformFileSystem().identity(log, &logIdentity), 0);
  static_cast<void>(platformFileSystem().close(log));
  const std::vector<std::string> bulletins = {dir.file("OUT.ANS"), dir.file("OUT.ASC")};
  {
    BulletinFile out(platformFileSystem(), dir.file("OUT.ANS"));
    ASSERT_FALSE(out.create({kHeader, {&logIdentity, 1}, bulletins}));
    out.put("new");
    ASSERT_FALSE(out.commit());
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listDirectory(dir.path()), expected);
}

// Another user's file of the temporaries' form stays, even an empty one, as
// a run of that user's killed just after its create leaves it; the same
// file of the user's own goes. Whose it is the file system says, so that
// no root is needed to make another user's.
TEST(TemporaryFileTest, AnotherUsersEmptyFileOfTheTemporariesFormStays) {
  ScopedTempDir dir;
  const std::string theirs = leftover("theirstheirs");
  const std::string theirsBegun = leftover("theirsbegun0");
  const std::string ours = leftover("oursoursours");
  writeFile(dir.file(theirs), "");
  writeFile(dir.file(theirsBegun), std::string(kHeader));
  writeFile(dir.file(ours), "");
  FaultyFileSystem fs;
  fs.ownedByAnotherUser(dir.file(theirs));
  fs.ownedByAnotherUser(dir.file(theirsBegun));
  {
    BulletinFile out(fs, dir.file("OUT.ANS"));
    ASSERT_FALSE(out.create(kRules));
    out.put("new");
    ASSERT_FALSE(out.commit());
  }
  std::vector<std::string> expected = {"OUT.ANS", theirs, theirsBegun};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listDirectory(dir.path()), expected);
}

// Looking for leftovers is a best effort: when the listing or a lock of a
// leftover fails, the bulletin is still written, and the leftover stays.
// The new temporary's own lock is what keeps other runs off it: a lock that
// fails is a failed create.
TEST(TemporaryFileTest, FailedSearchForLeftoversNeitherFailsTheBulletinNorRemovesOne) {
  struct Row {
    const char* what;
    FsOp op;
    int nth;  // lockExclusive: 1 is the leftover's
  } const rows[] = {
      {"listing the directory", FsOp::kVisitNames, 1},
      {"opening the leftover", FsOp::kOpenUnfollowed, 1},
      {"learning its owner", FsOp::kOwnedByUser, 1},
      {"locking the leftover", FsOp::kLockExclusive, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScopedTempDir dir;
    writeFile(dir.file(leftover("abcdefghijkl")), std::string(kHeader));
    FaultyFileSystem fs;
    fs.failCall(row.op, row.nth, EIO);
    {
      BulletinFile out(fs, dir.file("OUT.ANS"));
      ASSERT_FALSE(out.create(kRules));
      out.put("new");
      ASSERT_FALSE(out.commit());
    }
    EXPECT_EQ(readFile(dir.file("OUT.ANS")), "new");
    EXPECT_TRUE(fileExists(dir.file(leftover("abcdefghijkl"))));
    EXPECT_EQ(listDirectory(dir.path()).size(), 2u);
  }
}

TEST(TemporaryFileTest, ANewTemporaryThatCannotBeLockedIsAFailedCreate) {
  ScopedTempDir dir;
  FaultyFileSystem fs;
  fs.failCall(FsOp::kLockExclusive, 1, ENOLCK);
  {
    BulletinFile out(fs, dir.file("OUT.ANS"));
    const std::optional<BulletinFile::Failure> failure = out.create(kRules);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->step, BulletinFile::Step::kCreate);
    EXPECT_EQ(failure->error, ENOLCK);
  }
  EXPECT_EQ(listDirectory(dir.path()), std::vector<std::string>{});
}

// The lock outlives the temporary's name: it is held through the rename.
TEST(TemporaryFileTest, TheTemporaryIsLockedUntilAfterItsRename) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    ScopedTempDir dir;
    FaultyFileSystem fs;
    if (unnamed) fs.allowUnnamedTemporaries();
    BulletinFile out(fs, dir.file("OUT.ANS"));
    ASSERT_FALSE(out.create());
    bool lockedAtRename = false;
    fs.beforeCall(FsOp::kRename, 1, [&] {
      for (const std::string& name : listDirectory(dir.path())) {
        int other = ::open(dir.file(name).c_str(), O_RDONLY);
        lockedAtRename = other >= 0 && ::flock(other, LOCK_EX | LOCK_NB) != 0;
        if (other >= 0) ::close(other);
      }
    });
    out.put("new");
    ASSERT_FALSE(out.commit());
    EXPECT_TRUE(lockedAtRename);
    EXPECT_EQ(fs.openDescriptors(), 0u);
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
