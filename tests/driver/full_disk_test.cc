// A disk that fills up during any of the three bulletins, for real: a small
// file system of its own (a tmpfs in a private mount namespace, so nothing
// outside the test sees it). Needs root; skipped elsewhere.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures/caller_log_bytes.h"
#include "support/pass_table.h"
#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

namespace quorl::testing {
namespace {

constexpr std::size_t kPage = 4096;

std::size_t pages(std::size_t bytes) { return (bytes + kPage - 1) / kPage; }

class FullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    if (::unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "no private mount namespace here";
    // Keep our mounts from reaching the rest of the system.
    ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
  }

  // Mounts a tmpfs holding `bytes` at dir/name.
  std::string mountSmallDisk(const std::string& name, std::size_t bytes) {
    std::string where = dir_.file(name);
    EXPECT_EQ(::mkdir(where.c_str(), 0755), 0);
    std::string options = "size=" + std::to_string(bytes);
    EXPECT_EQ(::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()), 0);
    mounted_.push_back(where);
    return where;
  }

  void TearDown() override {
    for (const std::string& where : mounted_) ::umount2(where.c_str(), MNT_DETACH);
  }

  ScopedTempDir dir_;
  std::vector<std::string> mounted_;
};

TEST_F(FullDiskTest, EachPassThatFillsTheDiskEndsWithError101AndLeavesNoPartialFile) {
  // 300 callers make each bulletin several pages long.
  const std::string logBytes = numberedCallerLog(300);
  writeFile(dir_.file("LASTCALL.BBS"), logBytes);
  std::vector<std::string> made;
  for (const PassRow& pass : kPassRows) {
    made.push_back(expectedBulletin(pass, logBytes));
    ASSERT_GT(pages(made.back().size()), 1u) << pass.extension;
  }

  for (std::size_t failing = 0; failing < std::size(kPassRows); ++failing) {
    const PassRow& pass = kPassRows[failing];
    SCOPED_TRACE(pass.extension);
    // Room for the bulletins before this one, yesterday's copy of this one,
    // and one page of the new one: it cannot fit.
    std::size_t room = 2;
    for (std::size_t q = 0; q < failing; ++q) room += pages(made[q].size());
    std::string disk = mountSmallDisk("disk" + std::to_string(failing), room * kPage);
    const std::string old = disk + "/OUT" + pass.extension;
    writeFile(old, "yesterday's bulletin");

    ChildOutcome outcome = runChild(QUORL_BINARY, {dir_.file("LASTCALL.BBS"), disk + "/OUT"});

    EXPECT_EQ(outcome.out, inPass("Runtime error 101 at 0001:0202.\r\n", pass));
    EXPECT_EQ(outcome.status, 101);
    std::vector<std::string> expected;
    for (std::size_t q = 0; q <= failing; ++q)
      expected.push_back(std::string("OUT") + kPassRows[q].extension);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listDirectory(disk), expected) << "a temporary file was left";
    for (std::size_t q = 0; q < failing; ++q)
      EXPECT_EQ(readFile(disk + "/OUT" + kPassRows[q].extension), made[q])
          << kPassRows[q].extension;
    EXPECT_EQ(readFile(old), "yesterday's bulletin");
  }
}

}  // namespace
}  // namespace quorl::testing
