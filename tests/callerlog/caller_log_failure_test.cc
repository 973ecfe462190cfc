// Why an open or a read of the caller log failed, as the reader keeps it
// for the driver's diagnostic, and the path its thrown failures carry.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "callerlog/caller_log.h"
#include "fixtures/caller_log_bytes.h"
#include "fixtures/caller_record_copy.h"
#include "support/faulty_file_system.h"
#include "support/scoped_temp_dir.h"

namespace quorl::testing {
namespace {

using Kind = CallerLog::Failure::Kind;

// The record loop of a pass; gives the records read before it stopped.
int readAll(CallerLog& log) {
  int records = 0;
  CallerRecord record;
  while (!log.atEndOfLog() && readCallerRecord(log, record)) ++records;
  return records;
}

// Reads of one byte, of a record and a bit, and unlimited ones: the counts
// must not depend on where the reader's blocks end.
constexpr std::size_t kReadLimits[] = {0, 1, kRecordSize + 5};

TEST(CallerLogFailureTest, CutLogSaysHowManyBytesFollowTheLastWholeRecord) {
  ScopedTempDir dir;
  const std::string whole = numberedCallerLog(3);
  const std::string fourth = numberedCaller(3).bytes();
  for (std::size_t limit : kReadLimits) {
    for (std::size_t k = 1; k < kRecordSize; ++k) {
      SCOPED_TRACE("read limit " + std::to_string(limit) + ", extra bytes " + std::to_string(k));
      writeFile(dir.file("LASTCALL.BBS"), whole + fourth.substr(0, k));
      FaultyFileSystem fs;
      fs.limitReads(limit);
      CallerLog log(fs);
      ASSERT_TRUE(log.openCallerLog(dir.file("LASTCALL.BBS")));
      EXPECT_EQ(readAll(log), 3);
      EXPECT_EQ(log.failure().kind, Kind::kPartialRecord);
      EXPECT_EQ(log.failure().wholeRecords, 3u);
      EXPECT_EQ(log.failure().partialBytes, k);
    }
  }
}

TEST(CallerLogFailureTest, FailedReadKeepsTheSystemsError) {
  ScopedTempDir dir;
  // Larger than a block, so that even unlimited reads take two.
  writeFile(dir.file("LASTCALL.BBS"), numberedCallerLog(600));
  for (std::size_t limit : kReadLimits) {
    for (int failing = 1; failing <= 2; ++failing) {
      SCOPED_TRACE("read limit " + std::to_string(limit) + ", read " + std::to_string(failing) +
                   " fails");
      FaultyFileSystem fs;
      fs.limitReads(limit);
      fs.failCall(FsOp::kRead, failing, EIO);
      CallerLog log(fs);
      ASSERT_TRUE(log.openCallerLog(dir.file("LASTCALL.BBS")));
      const int records = readAll(log);
      EXPECT_EQ(log.failure().kind, Kind::kRead);
      EXPECT_EQ(log.failure().error, EIO);
      EXPECT_EQ(log.failure().wholeRecords, static_cast<std::uint64_t>(records));
    }
  }
}

TEST(CallerLogFailureTest, FailedOpenKeepsTheSystemsErrorUntilAnOpenSucceeds) {
  ScopedTempDir dir;
  writeFile(dir.file("LASTCALL.BBS"), numberedCallerLog(1));
  CallerLog log(platformFileSystem());
  struct Row {
    const char* what;
    std::string path;
    int error;
  };
  const Row rows[] = {
      {"missing", dir.file("NOPE.BBS"), ENOENT},
      {"a directory", dir.path(), EISDIR},
      {"under a plain file", dir.file("LASTCALL.BBS/x"), ENOTDIR},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_FALSE(log.openCallerLog(row.path));
    EXPECT_EQ(log.failure().kind, Kind::kOpen);
    EXPECT_EQ(log.failure().error, row.error);
  }
  ASSERT_TRUE(log.openCallerLog(dir.file("LASTCALL.BBS")));
  EXPECT_EQ(log.failure().kind, Kind::kNone);
}

TEST(CallerLogFailureTest, EndTestAndCloseFailuresAreKeptWithTheirError) {
  ScopedTempDir dir;
  const std::string path = dir.file("CALLS.LOG");
  writeFile(path, numberedCallerLog(2));
  struct Row {
    FsOp op;
    Kind kind;
  };
  for (const Row row : {Row{FsOp::kSize, Kind::kLength}, Row{FsOp::kClose, Kind::kClose}}) {
    SCOPED_TRACE(fsOpName(row.op));
    FaultyFileSystem fs;
    fs.failCall(row.op, 1, EIO);
    CallerLog log(fs);
    ASSERT_TRUE(log.openCallerLog(path));
    readAll(log);
    const bool closed = log.closeCallerLog();
    EXPECT_EQ(closed, row.kind != Kind::kClose);
    EXPECT_EQ(log.failure().kind, row.kind);
    EXPECT_EQ(log.failure().error, EIO);
  }
}

// Which file is open is its own question, not the length's: at the first
// open and when a later pass checks that the file is still the same.
TEST(CallerLogFailureTest, AFailedIdentityIsKeptAsSuch) {
  ScopedTempDir dir;
  const std::string path = dir.file("CALLS.LOG");
  writeFile(path, numberedCallerLog(2));
  {
    FaultyFileSystem fs;
    fs.failCall(FsOp::kIdentity, 1, EIO);
    CallerLog log(fs);
    EXPECT_FALSE(log.openCallerLog(path));
    EXPECT_EQ(log.failure().kind, Kind::kIdentity);
    EXPECT_EQ(log.failure().error, EIO);
    EXPECT_EQ(fs.openDescriptors(), 0u);
  }
  FaultyFileSystem fs;
  fs.failCall(FsOp::kIdentity, 2, EIO);
  CallerLog log(fs);
  ASSERT_TRUE(log.openCallerLog(path));
  ASSERT_TRUE(log.takeExtent());
  EXPECT_EQ(readAll(log), 2);
  ASSERT_TRUE(log.checkUnchanged());
  ASSERT_TRUE(log.closeCallerLog());
  ASSERT_TRUE(log.openCallerLog(path));
  EXPECT_FALSE(log.takeExtent());
  EXPECT_FALSE(log.lengthFailed());
  EXPECT_EQ(log.failure().kind, Kind::kIdentity);
  EXPECT_EQ(log.failure().error, EIO);
}

}  // namespace
}  // namespace quorl::testing
