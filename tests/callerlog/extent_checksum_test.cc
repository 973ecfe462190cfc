// The checksum a later pass compares with the first pass's: the same bytes
// give the same checksum however the reads cut them; a changed byte, a
// swapped pair of records or a different length never does.
#include "callerlog/extent_checksum.h"

#include <string>
#include <vector>

#include "fixtures/caller_log_bytes.h"
#include "gtest/gtest.h"

namespace quorl::testing {
namespace {

ExtentChecksum checksumOf(const std::string& bytes, std::size_t piece) {
  ExtentChecksum checksum;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t at = 0; at < bytes.size(); at += piece)
    checksum.add(data + at, std::min(piece, bytes.size() - at));
  return checksum;
}

const std::string kLog = numberedCallerLog(5);

TEST(ExtentChecksumTest, TheSameBytesGiveTheSameChecksumHoweverTheyAreCut) {
  const ExtentChecksum whole = checksumOf(kLog, kLog.size());
  for (std::size_t piece : {1u, 7u, 31u, 32u, 33u, 118u, 500u}) {
    SCOPED_TRACE(piece);
    EXPECT_TRUE(checksumOf(kLog, piece) == whole);
  }
}

TEST(ExtentChecksumTest, EveryChangedByteShows) {
  const ExtentChecksum original = checksumOf(kLog, 64);
  for (std::size_t at = 0; at < kLog.size(); ++at) {
    for (unsigned char flip : {0x01, 0x80, 0xFF}) {
      std::string changed = kLog;
      changed[at] = static_cast<char>(changed[at] ^ flip);
      ASSERT_FALSE(checksumOf(changed, 64) == original) << "byte " << at << " ^ " << int(flip);
    }
  }
}

TEST(ExtentChecksumTest, RecordsInAnotherOrderOrAnotherLengthShow) {
  const ExtentChecksum original = checksumOf(kLog, 64);
  const std::string swapped = kLog.substr(kRecordSize, kRecordSize) + kLog.substr(0, kRecordSize) +
                              kLog.substr(2 * kRecordSize);
  EXPECT_FALSE(checksumOf(swapped, 64) == original);
  EXPECT_FALSE(checksumOf(kLog.substr(0, kLog.size() - 1), 64) == original);
  EXPECT_FALSE(checksumOf(kLog + std::string(1, '\0'), 64) == original);
  // Zero bytes added to a stripe not yet full are still bytes.
  EXPECT_FALSE(checksumOf(std::string(5, '\0'), 64) == checksumOf(std::string(6, '\0'), 64));
}

}  // namespace
}  // namespace quorl::testing
