// The checksum a later pass compares with the first pass's: the same bytes
// give the same checksum however the reads cut them; a changed byte, a
// swapped pair of records or a different length never does, nor a value
// moved to another place, within a run of words or across runs. The same
// tests hold each platform's checksum to this (XXH3 here, the sums of
// words of DOS in a program of their own); the places that matter are
// where either cuts its work.
#include "callerlog/extent_checksum.h"

#include <algorithm>
#include <string>
#include <utility>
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
  // So are whole stripes of them, which add nothing to any sum.
  EXPECT_FALSE(checksumOf(std::string(64, '\0'), 64) == checksumOf(std::string(96, '\0'), 64));
}

// Where the checksums cut their work: the sums' stripes of 32 bytes and
// runs of 4,096 stripes; XXH3's stripes of 64 bytes, its blocks of 16
// stripes and the 256 bytes it holds back, a multiple of which the run is.
constexpr std::size_t kStripe = 32;
constexpr std::size_t kRun = 4096 * kStripe;
constexpr std::size_t kBlock = 1024;

// Longer than two runs, so that reads end and begin across them.
const std::string kLongLog = numberedCallerLog(3000);

TEST(ExtentChecksumTest, TheSameBytesGiveTheSameChecksumHoweverTheyAreCutAcrossRuns) {
  const ExtentChecksum whole = checksumOf(kLongLog, kLongLog.size());
  for (std::size_t piece :
       std::vector<std::size_t>{1, 7, 63, 64, 65, 118, 255, 256, 257, kBlock - 1, kBlock + 1, 65536,
                                65536 - 118, kRun - 1, kRun, kRun + 1}) {
    SCOPED_TRACE(piece);
    EXPECT_TRUE(checksumOf(kLongLog, piece) == whole);
  }
}

// Each case sets bytes of a log of zeros, once before and once after: sums
// alone would miss most of these.
TEST(ExtentChecksumTest, ValuesMovedOrChangedInPairsShow) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::size_t, unsigned char>> before, after;
  };
  const std::size_t lastOfRun = kRun - kStripe;
  const std::size_t kSize = 3 * kRun + 64 * kStripe;
  const std::vector<Case> cases = {
      {"to the next word", {{0, 1}}, {{4, 1}}},
      {"to the same lane's next stripe", {{0, 1}}, {{kStripe, 1}}},
      {"to the next run", {{lastOfRun, 1}}, {{kRun, 1}}},
      {"to the next stripe, in the run begun", {{3 * kRun, 1}}, {{3 * kRun + kStripe, 1}}},
      {"to the same place in the next run", {{5, 1}}, {{kRun + 5, 1}}},
      {"top bits of two words in one lane", {}, {{3, 0x80}, {2 * kStripe + 3, 0x80}}},
      {"top bits in the same place of two runs", {}, {{3, 0x80}, {kRun + 3, 0x80}}},
      {"one byte in the last run", {}, {{2 * kRun + 100, 0x01}}},
      {"two values swapped across runs", {{7, 2}, {kRun + 9, 3}}, {{7, 3}, {kRun + 9, 2}}},
      // Up by one, then down by two a stripe later: the sums of sums cancel.
      {"a pair whose sums of sums cancel, in a run ended",
       {{lastOfRun, 2}},
       {{lastOfRun - kStripe, 1}}},
      {"a pair whose sums of sums cancel, in the run begun",
       {{kSize - kStripe, 2}},
       {{kSize - 2 * kStripe, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string before(kSize, '\0'), after(kSize, '\0');
    for (auto [at, value] : c.before) before[at] = static_cast<char>(value);
    for (auto [at, value] : c.after) after[at] = static_cast<char>(value);
    EXPECT_FALSE(checksumOf(before, 4096) == checksumOf(after, 4096));
  }
}

// A byte changed anywhere in a stripe shows, in stripes where the work is
// cut: the first and last of a block, those around the end of a read, of
// the bytes held back and of a run, and the last ones, whole or not; read
// in pieces of a read block and in odd ones.
TEST(ExtentChecksumTest, AChangedByteInAnyStripeShows) {
  const std::size_t size = kLongLog.size();
  const std::size_t stripes[] = {
      0,          kBlock - 64, kBlock, 65536 - 64,          65536,
      kRun - 256, kRun - 64,   kRun,   size / 64 * 64 - 64, size / 64 * 64};
  for (const std::size_t piece : {std::size_t{65536}, std::size_t{1000}}) {
    const ExtentChecksum original = checksumOf(kLongLog, piece);
    for (const std::size_t stripe : stripes) {
      for (std::size_t at = stripe; at < stripe + 64 && at < size; ++at) {
        std::string changed = kLongLog;
        changed[at] = static_cast<char>(changed[at] ^ (at % 2 == 0 ? 0x01 : 0x80));
        ASSERT_FALSE(checksumOf(changed, piece) == original)
            << "byte " << at << ", pieces of " << piece;
      }
    }
  }
}

// Past its first MiB a checksum on x86 goes on in the processor's fastest
// form (AVX2, where it has it): the same checksum as the first form's
// whichever piece crosses that point, or none, and a change after it shows.
TEST(ExtentChecksumTest, ALogPastItsFirstMebibyteGivesTheSameChecksumHoweverItIsCut) {
  constexpr std::size_t kMebibyte = 1024 * 1024;
  const std::string log = numberedCallerLog(12000);
  ASSERT_GT(log.size(), kMebibyte + 2 * 65536);
  const ExtentChecksum whole = checksumOf(log, log.size());
  for (const std::size_t piece : std::vector<std::size_t>{7, 1000, 65536, kMebibyte - 1, kMebibyte,
                                                          kMebibyte + 1, log.size() - 1}) {
    SCOPED_TRACE(piece);
    EXPECT_TRUE(checksumOf(log, piece) == whole);
  }
  for (const std::size_t at : {kMebibyte - 1, kMebibyte, kMebibyte + 65537, log.size() - 1}) {
    std::string changed = log;
    changed[at] = static_cast<char>(changed[at] ^ 0x01);
    EXPECT_FALSE(checksumOf(changed, 65536) == checksumOf(log, 65536)) << "byte " << at;
    EXPECT_FALSE(checksumOf(changed, changed.size()) == whole) << "byte " << at;
  }
}

TEST(ExtentChecksumTest, RecordsSwappedOrEditedFarApartShow) {
  const ExtentChecksum original = checksumOf(kLongLog, 65536);
  std::string swapped = kLongLog;
  std::swap_ranges(swapped.begin(), swapped.begin() + kRecordSize,
                   swapped.begin() + 2000 * kRecordSize);
  EXPECT_FALSE(checksumOf(swapped, 65536) == original);
  for (std::size_t at : {std::size_t{0}, kRun - 1, kRun, kLongLog.size() - 1}) {
    std::string edited = kLongLog;
    edited[at] = static_cast<char>(edited[at] ^ 0x20);
    EXPECT_FALSE(checksumOf(edited, 65536) == original) << "byte " << at;
  }
}

}  // namespace
}  // namespace quorl::testing
