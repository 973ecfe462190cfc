#include "callerlog/caller_log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

#include "fixtures/caller_log_bytes.h"
#include "fixtures/caller_record_copy.h"
#include "support/faulty_file_system.h"
#include "support/scoped_temp_dir.h"

namespace quorl {
namespace {

using testing::FaultyFileSystem;
using testing::FsOp;
using testing::numberedCaller;
using testing::numberedCallerLog;
using testing::RecordBytes;
using testing::ScopedTempDir;
using testing::writeFile;

class CallerLogTest : public ::testing::Test {
 protected:
  std::string logWith(const std::string& bytes) {
    std::string path = dir_.file("LASTCALL.BBS");
    writeFile(path, bytes);
    return path;
  }
  // Opens a log holding `bytes` through the real file system.
  std::unique_ptr<CallerLog> open(const std::string& bytes, FileSystem& fs = platformFileSystem()) {
    auto log = std::make_unique<CallerLog>(fs);
    EXPECT_TRUE(log->openCallerLog(logWith(bytes)));
    return log;
  }

  ScopedTempDir dir_;
};

TEST_F(CallerLogTest, EmptyFileIsAtItsEndAtOnceAndHasNoRecord) {
  auto log = open("");
  EXPECT_TRUE(log->atEndOfLog());
  CallerRecord record;
  EXPECT_FALSE(readCallerRecord(*log, record));
  EXPECT_TRUE(log->closeCallerLog());
}

TEST_F(CallerLogTest, OneRecordReadsWholeAndThenTheLogIsAtItsEnd) {
  RecordBytes one = numberedCaller(42);
  auto log = open(one.bytes());
  EXPECT_FALSE(log->atEndOfLog());
  CallerRecord record;
  ASSERT_TRUE(readCallerRecord(*log, record));
  EXPECT_EQ(record.bytes, one.record().bytes);
  EXPECT_TRUE(log->atEndOfLog());
  EXPECT_TRUE(log->atEndOfLog());  // asking again changes nothing
  EXPECT_TRUE(log->closeCallerLog());
}

TEST_F(CallerLogTest, TrailingPartialRecordMakesTheReadThatReachesItFail) {
  const std::string whole = numberedCallerLog(3);
  const std::string fourth = numberedCaller(3).bytes();
  for (std::size_t k = 1; k < kRecordSize; ++k) {
    SCOPED_TRACE("extra bytes: " + std::to_string(k));
    auto log = open(whole + fourth.substr(0, k));
    CallerRecord record;
    for (int i = 0; i < 3; ++i) {
      ASSERT_FALSE(log->atEndOfLog());
      ASSERT_TRUE(readCallerRecord(*log, record));
      EXPECT_EQ(record.bytes, numberedCaller(i).record().bytes);
    }
    EXPECT_FALSE(log->atEndOfLog());
    EXPECT_FALSE(readCallerRecord(*log, record));
    EXPECT_TRUE(log->closeCallerLog());
  }
}

TEST_F(CallerLogTest, ExtremeNumbersAreReadWithoutComplaint) {
  struct Row {
    std::uint8_t node;
    std::uint16_t speed;
    std::int32_t times;
  };
  const Row rows[] = {
      {255, 65535, -1},
      {0, 0, INT32_MIN},
      {128, 32768, INT32_MAX},
      {1, 1, -45},
  };
  std::string bytes;
  for (const Row& row : rows)
    bytes += RecordBytes().node(row.node).speed(row.speed).times(row.times).bytes();
  auto log = open(bytes);
  for (const Row& row : rows) {
    SCOPED_TRACE("node " + std::to_string(row.node));
    CallerRecord record;
    ASSERT_TRUE(readCallerRecord(*log, record));
    EXPECT_EQ(record.node(), row.node);
    EXPECT_EQ(record.speed(), row.speed);
    EXPECT_EQ(record.times(), row.times);
  }
  EXPECT_TRUE(log->atEndOfLog());
}

// Every field from bytes laid down by hand, so the test does not share the
// record builder's idea of the layout.
TEST_F(CallerLogTest, FieldsDecodeLittleEndianFromTheirOffsets) {
  std::string bytes;
  // clang-format off
  bytes += '\xC8';                                  // 0 Node = 200
  bytes += std::string("\x03" "Ann", 4);            // 1 Name length 3
  bytes += std::string(32, 'n');                    // 5 rest of the Name room
  bytes += std::string(36, 'x');                    // 37 not read
  bytes += std::string("\x04" "Oslo", 5);           // 73 Location length 4
  bytes += std::string(21, 'l');                    // 78 rest of the Location room
  bytes += std::string("\x34\x12", 2);              // 99 Speed = 0x1234
  bytes += std::string("\x78\x56\x34\xF2", 4);      // 101 Times = 0xF2345678
  bytes += std::string("\x05" "07:02", 6);          // 105 LogOn
  bytes += std::string("\x02" "ab" "cde", 6);       // 111 LogOff length 2
  bytes += '\xEE';                                  // 117 not read
  // clang-format on
  ASSERT_EQ(bytes.size(), kRecordSize);

  auto log = open(bytes);
  CallerRecord record;
  ASSERT_TRUE(readCallerRecord(*log, record));
  EXPECT_EQ(record.node(), 200);
  EXPECT_EQ(record.name(), "Ann");
  EXPECT_EQ(record.location(), "Oslo");
  EXPECT_EQ(record.speed(), 0x1234);
  EXPECT_EQ(record.times(), static_cast<std::int32_t>(0xF2345678u));
  EXPECT_EQ(record.logOn(), "07:02");
  EXPECT_EQ(record.logOff(), "ab");
}

TEST_F(CallerLogTest, StringLengthBytesOfZeroAndPastTheRoom) {
  struct Row {
    const char* what;
    std::size_t lengthOffset;
    unsigned char length;
    std::string (*field)(const CallerRecord&);
    std::string expected;
  };
  auto name = [](const CallerRecord& r) { return std::string(r.name()); };
  auto location = [](const CallerRecord& r) { return std::string(r.location()); };
  auto logOn = [](const CallerRecord& r) { return std::string(r.logOn()); };
  auto logOff = [](const CallerRecord& r) { return std::string(r.logOff()); };
  // Each field is full of its own letter, and the byte after it is a
  // different one, so reading past the room would show.
  const Row rows[] = {
      {"Name 0", 1, 0, name, ""},
      {"Location 0", 73, 0, location, ""},
      {"LogOn 0", 105, 0, logOn, ""},
      {"LogOff 0", 111, 0, logOff, ""},
      {"Name 35 fits", 1, 35, name, std::string(35, 'N')},
      {"Name 36", 1, 36, name, std::string(35, 'N')},
      {"Name 255", 1, 255, name, std::string(35, 'N')},
      {"Location 26", 73, 26, location, std::string(25, 'L')},
      {"Location 200", 73, 200, location, std::string(25, 'L')},
      {"LogOn 6", 105, 6, logOn, "ooooo"},
      {"LogOff 255", 111, 255, logOff, "fffff"},
  };
  std::string bytes(kRecordSize, '\0');
  bytes.replace(2, 35, 35, 'N');
  bytes.replace(37, 36, 36, 'X');  // the unread field after Name
  bytes.replace(74, 25, 25, 'L');
  bytes.replace(99, 2, "SS");     // Speed follows Location
  bytes.replace(106, 5, 5, 'o');  // LogOff's length byte follows LogOn
  bytes.replace(112, 5, 5, 'f');
  bytes[117] = 'Z';
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string record = bytes;
    record[row.lengthOffset] = static_cast<char>(row.length);
    if (row.lengthOffset == 105) record[111] = 'F';  // LogOff length byte
    auto log = open(record);
    CallerRecord read;
    ASSERT_TRUE(readCallerRecord(*log, read));
    EXPECT_EQ(row.field(read), row.expected);
  }
}

TEST_F(CallerLogTest, OpeningAgainAfterCloseStartsAtTheFirstRecord) {
  std::string path = logWith(numberedCallerLog(3));
  CallerLog log(platformFileSystem());
  CallerRecord record;
  ASSERT_TRUE(log.openCallerLog(path));
  ASSERT_TRUE(readCallerRecord(log, record));
  ASSERT_TRUE(readCallerRecord(log, record));
  EXPECT_EQ(record.bytes, numberedCaller(1).record().bytes);
  EXPECT_TRUE(log.closeCallerLog());
  ASSERT_TRUE(log.openCallerLog(path));
  for (int i = 0; i < 3; ++i) {
    ASSERT_FALSE(log.atEndOfLog());
    ASSERT_TRUE(readCallerRecord(log, record));
    EXPECT_EQ(record.bytes, numberedCaller(i).record().bytes);
  }
  EXPECT_TRUE(log.atEndOfLog());
  EXPECT_TRUE(log.closeCallerLog());
}

TEST_F(CallerLogTest, OpeningAgainAfterAFailedReadStartsAfresh) {
  // A failed read must leave nothing behind that the next open would see.
  std::string path = logWith(numberedCallerLog(2) + "abc");
  CallerLog log(platformFileSystem());
  CallerRecord record;
  ASSERT_TRUE(log.openCallerLog(path));
  ASSERT_TRUE(readCallerRecord(log, record));
  ASSERT_TRUE(readCallerRecord(log, record));
  ASSERT_FALSE(readCallerRecord(log, record));
  EXPECT_TRUE(log.closeCallerLog());
  writeFile(path, numberedCallerLog(1));
  ASSERT_TRUE(log.openCallerLog(path));
  ASSERT_TRUE(readCallerRecord(log, record));
  EXPECT_EQ(record.bytes, numberedCaller(0).record().bytes);
  EXPECT_TRUE(log.atEndOfLog());
  EXPECT_TRUE(log.closeCallerLog());
}

// 1000 records span two 64 KiB blocks; record 555 straddles the boundary.
// Reads cut short (as from a pipe) must give the same records.
TEST_F(CallerLogTest, LongLogReadsInOrderAcrossBlocksAndShortReads) {
  static_assert(CallerLog::kBlockSize % kRecordSize != 0);
  const int kCount = 1000;
  const std::size_t readLimits[] = {0, 7, 117, 118, 119, CallerLog::kBlockSize - 1};
  for (std::size_t limit : readLimits) {
    SCOPED_TRACE("read limit " + std::to_string(limit));
    FaultyFileSystem fs;
    fs.limitReads(limit);
    auto log = open(numberedCallerLog(kCount), fs);
    CallerRecord record;
    int read = 0;
    while (!log->atEndOfLog()) {
      ASSERT_LT(read, kCount);
      ASSERT_TRUE(readCallerRecord(*log, record)) << "record " << read;
      ASSERT_EQ(record.bytes, numberedCaller(read).record().bytes) << "record " << read;
      ++read;
    }
    EXPECT_EQ(read, kCount);
    EXPECT_TRUE(log->closeCallerLog());
    EXPECT_EQ(fs.openDescriptors(), 0u);
  }
}

TEST_F(CallerLogTest, MissingFileOrDirectoryDoesNotOpen) {
  CallerLog log(platformFileSystem());
  EXPECT_FALSE(log.openCallerLog(dir_.file("NOPE.BBS")));
  EXPECT_FALSE(log.openCallerLog(dir_.path()));
  writeFile(dir_.file("plain"), "");
  EXPECT_FALSE(log.openCallerLog(dir_.file("plain") + "/LASTCALL.BBS"));
}

// How a pass sees a log whose reads or length test fail: the record loop,
// end test before each read. Gives the records read and whether a read failed.
struct LoopResult {
  int records = 0;
  bool readFailed = false;
};
LoopResult readAll(CallerLog& log) {
  LoopResult result;
  CallerRecord record;
  while (!log.atEndOfLog()) {
    if (!readCallerRecord(log, record)) {
      result.readFailed = true;
      break;
    }
    ++result.records;
  }
  return result;
}

// A failed read is a bad record (the damaged-log line) wherever it falls against
// the reader's blocks: the block size must not decide what the sysop sees.
TEST_F(CallerLogTest, FailedReadIsAFailedRecordAtAnyBlockPosition) {
  const std::size_t readLimits[] = {0, 1, kRecordSize, 3 * kRecordSize + 5, 4096};
  for (std::size_t limit : readLimits) {
    // Unlimited, the 600 records take two reads.
    for (int failing = 1; failing <= (limit == 0 ? 2 : 4); ++failing) {
      SCOPED_TRACE("read limit " + std::to_string(limit) + ", read " + std::to_string(failing) +
                   " fails");
      FaultyFileSystem fs;
      fs.limitReads(limit);
      fs.failCall(FsOp::kRead, failing, EIO);
      auto log = open(numberedCallerLog(600), fs);
      LoopResult result = readAll(*log);
      EXPECT_TRUE(result.readFailed);
      EXPECT_LT(result.records, 600);
    }
  }
}

// The end test reads nothing; it fails only when the log's length cannot be
// learnt, and that ends the reading with the failure kept.
TEST_F(CallerLogTest, EndTestFailsOnlyWhenTheLengthCannotBeLearnt) {
  const std::size_t readLimits[] = {0, kRecordSize, 1000};
  for (std::size_t limit : readLimits) {
    // Unlimited reads leave the block empty only before the first record
    // and after the last; then the end test asks for the length.
    for (int failing = 1; failing <= (limit == 0 ? 2 : 3); ++failing) {
      SCOPED_TRACE("read limit " + std::to_string(limit) + ", length test " +
                   std::to_string(failing) + " fails");
      FaultyFileSystem fs;
      fs.limitReads(limit);
      fs.failCall(FsOp::kSize, failing, EIO);
      CallerLog log(fs);
      ASSERT_TRUE(log.openCallerLog(logWith(numberedCallerLog(1200))));
      const LoopResult result = readAll(log);
      EXPECT_FALSE(result.readFailed);
      EXPECT_TRUE(log.lengthFailed());
      EXPECT_EQ(log.failure().kind, CallerLog::Failure::Kind::kLength);
      EXPECT_EQ(log.failure().error, EIO);
      EXPECT_EQ(fs.calls(FsOp::kSize), failing);
    }
  }
}

TEST_F(CallerLogTest, FailedCloseIsToldOnceAndTheDescriptorIsNotClosedTwice) {
  FaultyFileSystem fs;
  fs.failCall(FsOp::kClose, 1, EIO);
  {
    CallerLog log(fs);
    ASSERT_TRUE(log.openCallerLog(logWith(numberedCallerLog(1))));
    EXPECT_FALSE(log.closeCallerLog());
    EXPECT_EQ(log.failure().kind, CallerLog::Failure::Kind::kClose);
    EXPECT_EQ(log.failure().error, EIO);
  }
  EXPECT_EQ(fs.calls(FsOp::kClose), 1);
}

TEST_F(CallerLogTest, LogLeftOpenByAFailureIsClosedWithIt) {
  FaultyFileSystem fs;
  {
    auto log = open(numberedCallerLog(1) + "x", fs);
    CallerRecord record;
    ASSERT_TRUE(readCallerRecord(*log, record));
    ASSERT_FALSE(readCallerRecord(*log, record));
    EXPECT_EQ(fs.openDescriptors(), 1u);
  }
  EXPECT_EQ(fs.openDescriptors(), 0u);
}

}  // namespace
}  // namespace quorl
