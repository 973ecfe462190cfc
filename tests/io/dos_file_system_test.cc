// The DOS file system's own code on the host, over a recording stand-in
// for its int 21h calls (tests/io/dos_stand_in): the order in which a
// bulletin is committed, the old one deleted or renamed aside and the new
// one renamed, and what a read-only old bulletin, a Ctrl-C in the gap, a
// failed move of a later bulletin and the leftover search do to that
// order.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bulletin/bulletin_file.h"
#include "io/dos_calls.h"
#include "io/dos_file_system.h"
#include "io/file_system.h"
#include "io/temporary_name.h"

namespace quorl {
namespace {

namespace standin = dos::standin;

const std::string kTarget = "C:\\BBS\\OUT.ANS";

class DosFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { standin::reset(); }
  void TearDown() override { standin::reset(); }

  // Where `call` was made first, or -1.
  static long indexOf(const std::string& call) {
    const auto& calls = standin::calls();
    auto at = std::find(calls.begin(), calls.end(), call);
    return at == calls.end() ? -1 : static_cast<long>(at - calls.begin());
  }

  // The one temporary the run made beside the target.
  static std::string temporaryMade() {
    for (const std::string& call : standin::calls())
      if (call.starts_with("createNew C:\\BBS\\Q")) return call.substr(10);
    return {};
  }

  static std::optional<BulletinFile::Failure> writeBulletin(const std::string& text) {
    BulletinFile out(platformFileSystem(), kTarget);
    if (auto failure = out.create()) return failure;
    out.put(text);
    return out.commit();
  }
};

// The new bulletin is on disk, committed, before the old one is deleted,
// and takes its name in the very next call: the gap is two directory
// updates long.
TEST_F(DosFileSystemTest, CommitThenDeleteThenRenameAtOnce) {
  standin::files()[kTarget] = {"old bulletin", 0};
  ASSERT_FALSE(writeBulletin("new bulletin"));
  const std::string temporary = temporaryMade();
  ASSERT_FALSE(temporary.empty());
  EXPECT_EQ(temporary.substr(temporary.size() - 4), ".AN$");
  const long removed = indexOf("remove " + kTarget);
  const long renamed = indexOf("rename " + temporary + " " + kTarget);
  ASSERT_GE(removed, 0);
  EXPECT_EQ(renamed, removed + 1);
  // The temporary's own handle was written, committed and closed first.
  const long created = indexOf("createNew " + temporary);
  const std::string handle = "5";
  const long written = indexOf("write " + handle);
  const long committed = indexOf("commit " + handle);
  const long closed = indexOf("close " + handle);
  EXPECT_LT(created, written);
  EXPECT_LT(written, committed);
  EXPECT_LT(committed, closed);
  EXPECT_LT(closed, removed);
  const std::vector<std::string> left = [] {
    std::vector<std::string> names;
    for (const auto& [path, file] : standin::files()) names.push_back(path);
    return names;
  }();
  EXPECT_EQ(left, std::vector<std::string>{kTarget});
  EXPECT_EQ(standin::files()[kTarget].bytes, "new bulletin");
}

// A read-only old bulletin is the sysop's: it is neither deleted nor
// replaced, and the temporary goes.
TEST_F(DosFileSystemTest, AReadOnlyOldBulletinIsNeverDeleted) {
  standin::files()[kTarget] = {"old bulletin", 1};
  const auto failure = writeBulletin("new bulletin");
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->error, dos::kAccessDenied);
  EXPECT_EQ(indexOf("remove " + kTarget), -1);
  EXPECT_EQ(standin::files().size(), 1u);
  EXPECT_EQ(standin::files()[kTarget].bytes, "old bulletin");
}

// A run's lock is always empty: one a stopped run left is taken over and
// removed at the end, but a file with anything in it at the lock's name
// is the sysop's, neither taken nor removed.
TEST_F(DosFileSystemTest, OnlyAnEmptyFileAtTheLocksNameIsTakenOver) {
  const std::string lock = "C:\\BBS\\OUT.QL$";
  for (const char* bytes : {"", "the sysop's notes\r\n"}) {
    SCOPED_TRACE(bytes);
    standin::reset();
    standin::files()[lock] = {bytes, 0};
    FileHandle handle = kNoFile;
    RunLockState state = RunLockState::kBusy;
    ASSERT_EQ(platformFileSystem().lockRun(lock, &handle, &state), 0);
    if (*bytes == '\0') {
      EXPECT_EQ(state, RunLockState::kTaken);
      ASSERT_NE(handle, kNoFile);
      EXPECT_EQ(platformFileSystem().unlockRun(lock, handle), 0);
      EXPECT_EQ(standin::files().count(lock), 0u);
    } else {
      EXPECT_EQ(state, RunLockState::kHoldsData);
      EXPECT_EQ(handle, kNoFile);
      EXPECT_EQ(indexOf("remove " + lock), -1);
      EXPECT_EQ(standin::files()[lock].bytes, bytes);
    }
  }
}

// Ctrl-C between the delete and the rename waits for the rename: the
// bulletin is never left without its name.
TEST_F(DosFileSystemTest, AStopInTheGapWaitsForTheRename) {
  standin::files()[kTarget] = {"old bulletin", 0};
  static bool deferred = false;
  deferred = false;
  standin::afterCall() = [](const std::string& call) {
    if (call == "remove " + kTarget)
      deferred = deferStopWhileReplacing([] { standin::calls().push_back("stop"); });
  };
  ASSERT_FALSE(writeBulletin("new bulletin"));
  EXPECT_TRUE(deferred);
  const long renamed = indexOf("rename " + temporaryMade() + " " + kTarget);
  const long stopped = indexOf("stop");
  ASSERT_GE(renamed, 0);
  EXPECT_EQ(stopped, renamed + 1);
  // Outside the gap a stop is not deferred.
  EXPECT_FALSE(deferStopWhileReplacing([] {}));
}

// The set on DOS: each old bulletin is renamed aside, never deleted, and
// where the move of the second or the third new one fails, the ones
// before it are put back, so all three old bulletins are as they were
// and nothing else is left on the disk.
TEST_F(DosFileSystemTest, AFailedMoveOfALaterBulletinPutsTheOldOnesBack) {
  const std::string targets[] = {"C:\\BBS\\OUT.ANS", "C:\\BBS\\OUT.ASC", "C:\\BBS\\OUT.AVT"};
  for (std::size_t failing : {1u, 2u}) {
    SCOPED_TRACE(targets[failing]);
    standin::reset();
    for (const std::string& target : targets) standin::files()[target] = {"old " + target, 0};
    std::unique_ptr<BulletinFile> outs[3];
    for (std::size_t i = 0; i < 3; ++i) {
      outs[i] = std::make_unique<BulletinFile>(platformFileSystem(), targets[i]);
      ASSERT_FALSE(outs[i]->create());
      outs[i]->put("new " + targets[i]);
      ASSERT_FALSE(outs[i]->finish());
      ASSERT_FALSE(outs[i]->seal());
    }
    for (const auto& out : outs) ASSERT_FALSE(out->keepOld());
    // Its temporary goes as its old one is moved aside: its own move fails.
    std::string temporary;
    for (const std::string& call : standin::calls())
      if (call.starts_with("createNew ") &&
          call.ends_with("." + targets[failing].substr(11, 2) + "$"))
        temporary = call.substr(10);
    ASSERT_FALSE(temporary.empty());
    standin::afterCall() = [&](const std::string& call) {
      if (call.starts_with("rename " + targets[failing] + " ")) standin::files().erase(temporary);
    };
    std::size_t placed = 0;
    while (placed < 3 && !outs[placed]->replace()) ++placed;
    standin::afterCall() = nullptr;
    EXPECT_EQ(placed, failing);
    EXPECT_FALSE(outs[failing]->targetEmpty()) << "its old one was not moved back";
    for (std::size_t i = placed; i-- > 0;) EXPECT_FALSE(outs[i]->putBack());
    for (auto& out : outs) out.reset();
    // The old one was renamed aside, to its own 8.3 form, not deleted.
    const auto& calls = standin::calls();
    EXPECT_NE(std::find_if(calls.begin(), calls.end(),
                           [&](const std::string& call) {
                             return call.starts_with("rename " + targets[0] + " C:\\BBS\\Q") &&
                                    call.ends_with(".AN~");
                           }),
              calls.end());
    std::vector<std::string> left;
    for (const auto& [path, file] : standin::files()) {
      left.push_back(path);
      EXPECT_EQ(file.bytes, "old " + path) << path;
    }
    EXPECT_EQ(left, std::vector<std::string>(std::begin(targets), std::end(targets)));
  }
}

// The leftover search asks DOS for the temporaries' own 8.3 pattern, with
// a transfer area set first, and removes a leftover it finds. One search
// finds old bulletins kept aside too: their names end in '~' where a new
// one's ends in '$', so the pattern leaves that place open.
TEST_F(DosFileSystemTest, TheLeftoverSearchAsksForThePatternAlone) {
  const std::string leftover = "C:\\BBS\\" + temporaryName("OUT.ANS", "K7Q2Z");
  const std::string header = "\x1B[?7h";
  standin::files()[leftover] = {header + "half", 0};
  standin::files()["C:\\BBS\\OTHER.TXT"] = {"a display file", 0};
  BulletinFile out(platformFileSystem(), kTarget);
  ASSERT_FALSE(out.create(LeftoverRules{header, {}, {}}));
  const long area = indexOf("setTransferArea");
  std::string either = temporaryPattern("OUT.ANS");
  ASSERT_EQ(either.back(), '$');
  either.back() = '?';
  const long search = indexOf("findFirst C:\\BBS\\" + either);
  ASSERT_GE(area, 0);
  EXPECT_LT(area, search);
  EXPECT_GE(indexOf("remove " + leftover), 0);
  EXPECT_EQ(standin::files().count(leftover), 0u);
  EXPECT_EQ(standin::files().count("C:\\BBS\\OTHER.TXT"), 1u);
}

}  // namespace
}  // namespace quorl
