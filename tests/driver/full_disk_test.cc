// A disk that fills up during any of the three bulletins, for real: a small
// file system of its own (a tmpfs in a private mount namespace, so nothing
// outside the run sees it). util-linux's unshare makes the namespace for
// the run alone; a user who is not root gets it in a user namespace of
// their own, where the kernel allows one, and the test is skipped, saying
// why, where neither is allowed.
#include <gtest/gtest.h>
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

// Inside the namespace: mounts a tmpfs of $1 bytes at $2, puts the files of
// $3 on it, runs $5 on the log $6 with the base name $2/OUT, and copies
// what the disk then holds to $4, so that it outlives the namespace. Its
// status is the program's, or 125 if it could not set the disk up.
constexpr const char* kRunOnSmallDisk = R"(
mount -t tmpfs -o "size=$1" tmpfs "$2" && cp -R "$3/." "$2" || exit 125
"$5" "$6" "$2/OUT"
status=$?
cp -R "$2/." "$4" || exit 125
exit $status
)";

class FullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* path : {"/usr/bin/unshare", "/bin/unshare"})
      if (::access(path, X_OK) == 0) unshare_ = path;
    if (unshare_.empty()) GTEST_SKIP() << "no unshare (util-linux) to make a mount namespace";
    // Root makes the mount namespace alone; anyone else in a user namespace
    // where they are root.
    if (::geteuid() == 0) namespaces_ = {"--mount"};
    else namespaces_ = {"--user", "--map-root-user", "--mount"};
    ChildSetup setup;
    setup.captureStandardError = true;
    ChildOutcome probe = inNamespace({"/bin/true"}, setup);
    if (probe.status != 0) GTEST_SKIP() << "no private mount namespace here: " << probe.err;
  }

  ChildOutcome inNamespace(std::vector<std::string> command, const ChildSetup& setup = {}) {
    std::vector<std::string> arguments = namespaces_;
    arguments.push_back("--");
    arguments.insert(arguments.end(), command.begin(), command.end());
    return runChild(unshare_, arguments, setup);
  }

  // Runs the program on a disk of `bytes` that holds the files of `before`
  // at the start; `after` gets what it holds at the end.
  ChildOutcome runOnSmallDisk(const std::string& name, std::size_t bytes, const std::string& before,
                              const std::string& after) {
    const std::string disk = dir_.file(name);
    EXPECT_EQ(::mkdir(disk.c_str(), 0755), 0);
    EXPECT_EQ(::mkdir(after.c_str(), 0755), 0);
    return inNamespace({"/bin/sh", "-c", kRunOnSmallDisk, "sh", std::to_string(bytes), disk, before,
                        after, QUORL_BINARY, dir_.file("LASTCALL.BBS")});
  }

  ScopedTempDir dir_;
  std::string unshare_;
  std::vector<std::string> namespaces_;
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
    // Room for the new bulletins before this one, yesterday's copy of this
    // one, and one page of the new one: it cannot fit.
    std::size_t room = 2;
    for (std::size_t q = 0; q < failing; ++q) room += pages(made[q].size());
    const std::string number = std::to_string(failing);
    const std::string before = dir_.file("before" + number);
    const std::string disk = dir_.file("after" + number);
    ASSERT_EQ(::mkdir(before.c_str(), 0755), 0);
    writeFile(before + "/OUT" + pass.extension, "yesterday's bulletin");

    ChildOutcome outcome = runOnSmallDisk("disk" + number, room * kPage, before, disk);

    EXPECT_EQ(outcome.out, inPass("Runtime error 101 at 0001:0202.\r\n", pass));
    EXPECT_EQ(outcome.status, 101);
    // The bulletins written before it are not put in place without it.
    EXPECT_EQ(listDirectory(disk), std::vector<std::string>{std::string("OUT") + pass.extension})
        << "a temporary file was left";
    EXPECT_EQ(readFile(disk + "/OUT" + pass.extension), "yesterday's bulletin");
  }
}

// Room for last night's three and two new ones: the third does not fit, and
// the two that did are not put in place without it.
TEST_F(FullDiskTest, ADiskWithRoomForTwoNewBulletinsKeepsLastNightsSet) {
  const std::string logBytes = numberedCallerLog(300);
  writeFile(dir_.file("LASTCALL.BBS"), logBytes);
  const std::string before = dir_.file("before");
  ASSERT_EQ(::mkdir(before.c_str(), 0755), 0);
  std::size_t room = 0;
  for (const PassRow& pass : kPassRows) {
    writeFile(before + "/OUT" + pass.extension, std::string("last night's") + pass.extension);
    room += 1;
  }
  for (std::size_t q = 0; q < 2; ++q)
    room += pages(expectedBulletin(kPassRows[q], logBytes).size());
  ASSERT_GT(pages(expectedBulletin(kPassRows[2], logBytes).size()), 1u);
  room += 1;

  const std::string disk = dir_.file("after");
  ChildOutcome outcome = runOnSmallDisk("disk", room * kPage, before, disk);

  EXPECT_EQ(outcome.out, inPass("Runtime error 101 at 0001:0202.\r\n", kPassRows[2]));
  EXPECT_EQ(outcome.status, 101);
  EXPECT_EQ(listDirectory(disk), (std::vector<std::string>{"OUT.ANS", "OUT.ASC", "OUT.AVT"}));
  for (const PassRow& pass : kPassRows)
    EXPECT_EQ(readFile(disk + "/OUT" + pass.extension),
              std::string("last night's") + pass.extension)
        << pass.extension;
}

}  // namespace
}  // namespace quorl::testing
