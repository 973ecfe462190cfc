// Every format's caller line against the columns' table
// (bulletin/caller_columns.h) made the plain way: a table of records whose
// columns are written out by hand, and any record bytes at all.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>

#include "bulletin/bulletin_writer.h"
#include "bulletin/byte_output.h"
#include "fixtures/caller_log_bytes.h"
#include "fixtures/caller_record_copy.h"
#include "fixtures/memory_output.h"
#include "fixtures/reference_lines.h"

namespace quorl {
namespace {

using testing::RecordBytes;
using namespace testing;

using Texts = ColumnTexts;

struct Format {
  const char* name;
  const BulletinWriter& writer;
  std::string (*line)(const ColumnTexts&);
};
const Format kFormats[] = {
    {".ANS", ansiBulletinWriter(), referenceAnsiLine},
    {".ASC", textBulletinWriter(), referenceTextLine},
    {".AVT", avatarBulletinWriter(), referenceAvatarLine},
};

std::string callerLine(const BulletinWriter& writer, const CallerRecord& record) {
  MemoryOutput out;
  writer.writeCallerLine(out, record.view());
  return out.bytes();
}

// The record every row starts from, and its columns.
RecordBytes plain() {
  return RecordBytes()
      .node(1)
      .name("Bob")
      .location("Oslo")
      .speed(2400)
      .times(5)
      .logOn("07:02")
      .logOff("07:31");
}
const std::string kBob = "Bob" + std::string(19, ' ');

std::string sp(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

TEST(CallerLineTest, FieldsBecomeTheSevenColumnTexts) {
  struct Row {
    const char* what;
    RecordBytes record;
    Texts expected;
  };
  // clang-format off
  const Row rows[] = {
      {"plain", plain(), {kBob, "1", "2400 ", "07:02", "07:31", "5   ", "Oslo"}},
      // Name: always 22 wide.
      {"name of 30 is cut to 22", plain().name("Abcdefghijklmnopqrstuvwxyz1234"),
       {"Abcdefghijklmnopqrstuv", "1", "2400 ", "07:02", "07:31", "5   ", "Oslo"}},
      {"name of 5 gets 17 spaces", plain().name("Marta"),
       {"Marta" + sp(17), "1", "2400 ", "07:02", "07:31", "5   ", "Oslo"}},
      {"empty name is 22 spaces", plain().name(""),
       {sp(22), "1", "2400 ", "07:02", "07:31", "5   ", "Oslo"}},
      {"name of 22 stays", plain().name("Henrietta Bloomfield-C"),
       {"Henrietta Bloomfield-C", "1", "2400 ", "07:02", "07:31", "5   ", "Oslo"}},
      {"name filling its room of 35", plain().name(std::string(35, 'W')),
       {std::string(22, 'W'), "1", "2400 ", "07:02", "07:31", "5   ", "Oslo"}},
      // Location: at most 19, not padded.
      {"empty location", plain().location(""),
       {kBob, "1", "2400 ", "07:02", "07:31", "5   ", ""}},
      {"location of 25 is cut to 19", plain().location("Kingston upon Thames, Sur"),
       {kBob, "1", "2400 ", "07:02", "07:31", "5   ", "Kingston upon Thame"}},
      {"location of 19 stays", plain().location("Kingston upon Thame"),
       {kBob, "1", "2400 ", "07:02", "07:31", "5   ", "Kingston upon Thame"}},
      // Times: the first three characters of the number, padded to 4.
      {"times 0", plain().times(0), {kBob, "1", "2400 ", "07:02", "07:31", "0   ", "Oslo"}},
      {"times 7", plain().times(7), {kBob, "1", "2400 ", "07:02", "07:31", "7   ", "Oslo"}},
      {"times 999", plain().times(999),
       {kBob, "1", "2400 ", "07:02", "07:31", "999 ", "Oslo"}},
      {"times 1000", plain().times(1000),
       {kBob, "1", "2400 ", "07:02", "07:31", "100 ", "Oslo"}},
      {"times 1234", plain().times(1234),
       {kBob, "1", "2400 ", "07:02", "07:31", "123 ", "Oslo"}},
      {"times -1", plain().times(-1), {kBob, "1", "2400 ", "07:02", "07:31", "-1  ", "Oslo"}},
      {"times -45", plain().times(-45),
       {kBob, "1", "2400 ", "07:02", "07:31", "-45 ", "Oslo"}},
      {"times -100", plain().times(-100),
       {kBob, "1", "2400 ", "07:02", "07:31", "-10 ", "Oslo"}},
      {"times most negative", plain().times(INT_MIN),
       {kBob, "1", "2400 ", "07:02", "07:31", "-21 ", "Oslo"}},
      {"times most positive", plain().times(INT_MAX),
       {kBob, "1", "2400 ", "07:02", "07:31", "214 ", "Oslo"}},
      // Node: 1 to 3 digits, not padded.
      {"node 0", plain().node(0), {kBob, "0", "2400 ", "07:02", "07:31", "5   ", "Oslo"}},
      {"node 12", plain().node(12), {kBob, "12", "2400 ", "07:02", "07:31", "5   ", "Oslo"}},
      {"node 255", plain().node(255),
       {kBob, "255", "2400 ", "07:02", "07:31", "5   ", "Oslo"}},
      // Speed: padded to 5.
      {"speed 65535", plain().speed(65535),
       {kBob, "1", "65535", "07:02", "07:31", "5   ", "Oslo"}},
      {"speed 300", plain().speed(300), {kBob, "1", "300  ", "07:02", "07:31", "5   ", "Oslo"}},
      {"speed 1", plain().speed(1), {kBob, "1", "1    ", "07:02", "07:31", "5   ", "Oslo"}},
      // Log times: LogOn padded to 5, LogOff as stored.
      {"short log times", plain().logOn("7:02").logOff("7:31"),
       {kBob, "1", "2400 ", "7:02 ", "7:31", "5   ", "Oslo"}},
      {"empty log times", plain().logOn("").logOff(""),
       {kBob, "1", "2400 ", sp(5), "", "5   ", "Oslo"}},
      // Control bytes a caller typed must not reach another caller's terminal.
      {"ESC sequence in a name", plain().name("\x1B[2J\x1B[1;31mHi"),
       {"?[2J?[1;31mHi" + sp(9), "1", "2400 ", "07:02", "07:31", "5   ", "Oslo"}},
      {"Avatar codes in a location", plain().location("\x16\x01\x0F" "Red\x19" "X\x05"),
       {kBob, "1", "2400 ", "07:02", "07:31", "5   ", "???Red?X?"}},
      {"DEL, NUL and 0x1F in the log times",
       plain().logOn(std::string("1\x7F" "2\x1F", 4)).logOff(std::string("\0:\x0D\x0A", 4)),
       {kBob, "1", "2400 ", "1?2? ", "?:??", "5   ", "Oslo"}},
      {"space and CP437 high bytes stay", plain().name("Caf\x82 \x80\xFE\xFF\xA0").location("Qu\x82" "bec \xE1"),
       {"Caf\x82 \x80\xFE\xFF\xA0" + sp(13), "1", "2400 ", "07:02", "07:31", "5   ",
        "Qu\x82" "bec \xE1"}},
      // A length byte past the room reads the whole room; its zero fill shows.
      {"name length 40", plain().raw(field::kName, 40),
       {"Bob" + std::string(19, '?'), "1", "2400 ", "07:02", "07:31", "5   ", "Oslo"}},
      {"location length 255", plain().raw(field::kLocation, 255),
       {kBob, "1", "2400 ", "07:02", "07:31", "5   ", "Oslo" + std::string(15, '?')}},
      {"log time lengths 6 and 9",
       plain().logOn("7:0").raw(field::kLogOn, 6).logOff("1:2").raw(field::kLogOff, 9),
       {kBob, "1", "2400 ", "7:0??", "1:2??", "5   ", "Oslo"}},
      {"every edge at once",
       plain().node(255).name(std::string(30, 'n')).location(std::string(25, 'l'))
           .speed(65535).times(-45).logOn("23:59").logOff("00:00"),
       {std::string(22, 'n'), "255", "65535", "23:59", "00:00", "-45 ",
        std::string(19, 'l')}},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const CallerRecord record = row.record.record();
    // The columns' table, made the plain way, gives these texts...
    const ColumnTexts reference = referenceColumns(record);
    EXPECT_EQ(reference.name, row.expected.name);
    EXPECT_EQ(reference.node, row.expected.node);
    EXPECT_EQ(reference.speed, row.expected.speed);
    EXPECT_EQ(reference.logOn, row.expected.logOn);
    EXPECT_EQ(reference.logOff, row.expected.logOff);
    EXPECT_EQ(reference.times, row.expected.times);
    EXPECT_EQ(reference.location, row.expected.location);
    // ...and every writer frames them, straight from the record.
    for (const Format& format : kFormats)
      EXPECT_EQ(callerLine(format.writer, record), format.line(row.expected)) << format.name;
  }
}

// The writers put each column straight from the record's bytes, at full
// width, for speed; for any record bytes at all, every format's caller line
// must stay the one the columns' table, made the plain way, defines.
TEST(CallerLineTest, EveryFormatsLineIsTheColumnsTableForAnyRecordBytes) {
  std::mt19937 random(20261222);
  for (int i = 0; i < 20000; ++i) {
    CallerRecord record;
    for (unsigned char& byte : record.bytes) byte = static_cast<unsigned char>(random());
    // Mostly lengths within the room, where the texts differ most.
    for (std::size_t at : {field::kName, field::kLocation, field::kLogOn, field::kLogOff})
      if (random() % 4 != 0) record.bytes[at] %= 40;
    SCOPED_TRACE(i);
    const ColumnTexts expected = referenceColumns(record);
    for (const Format& format : kFormats)
      EXPECT_EQ(callerLine(format.writer, record), format.line(expected)) << format.name;
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace quorl
