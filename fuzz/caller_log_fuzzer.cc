// Feeds arbitrary bytes to the program as its caller log: the reader, the
// columns and all three bulletin writers, run the way a pass runs them.
// Besides crashes and sanitizer reports it stops on any broken promise:
//   - every bulletin starts with its writer's header and ends with its
//     footer, and between them holds exactly one line per whole record with
//     a nonzero speed, in file order, each equal to the line built here
//     independently from the record's bytes;
//   - no caller column holds a control byte (0x00-0x1F, 0x7F);
//   - a trailing partial record makes the read that reaches it fail, after
//     every whole record has been read, and never shows up as a line;
//   - cutting the file's reads into small pieces changes nothing;
//   - past the reader's block size, records still come out intact.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/bulletin_writer.h"
#include "bulletin/byte_output.h"
#include "bulletin/caller_columns.h"
#include "callerlog/caller_log.h"
#include "callerlog/caller_record.h"
#include "memory_log_file_system.h"

namespace quorl::fuzzing {
namespace {

using namespace std::string_view_literals;

[[noreturn]] void fail(const char* what, std::size_t detail) {
  std::fprintf(stderr, "caller_log_fuzzer: %s (%zu)\n", what, detail);
  std::abort();
}

void check(bool holds, const char* what, std::size_t detail = 0) {
  if (!holds) fail(what, detail);
}

constexpr std::string_view kPath = "LASTCALL.BBS";

// ---------------------------------------------------------------------------
// The expected caller lines, built straight from the record's bytes without
// the program's text helpers, so that the two must agree by construction.

std::string fieldText(std::string_view record, std::size_t offset,
                      std::size_t room) {
  std::size_t length = static_cast<unsigned char>(record[offset]);
  if (length > room) length = room;  // never past the field's room
  std::string text(record.substr(offset + 1, length));
  for (char& c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return text;
}

std::string padRight(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

unsigned byteAt(std::string_view record, std::size_t offset) {
  return static_cast<unsigned char>(record[offset]);
}

unsigned speedOf(std::string_view record) {
  return byteAt(record, 99) | (byteAt(record, 100) << 8);
}

struct Columns {
  std::string name, node, speed, logOn, logOff, times, location;
};

Columns expectedColumns(std::string_view record) {
  Columns c;
  c.name = padRight(fieldText(record, 1, 35).substr(0, 22), 22);
  c.node = std::to_string(byteAt(record, 0));
  c.speed = padRight(std::to_string(speedOf(record)), 5);
  std::uint32_t bits = byteAt(record, 101) | (byteAt(record, 102) << 8) |
                       (byteAt(record, 103) << 16) |
                       (static_cast<std::uint32_t>(byteAt(record, 104)) << 24);
  c.times = padRight(std::to_string(static_cast<std::int32_t>(bits)).substr(0, 3), 4);
  c.logOn = padRight(fieldText(record, 105, 5), 5);
  c.logOff = fieldText(record, 111, 5);
  c.location = fieldText(record, 73, 25).substr(0, 19);
  return c;
}

std::string textLine(const Columns& c) {
  const std::string bar = " \xBA ";
  return c.name + bar + c.node + bar + c.speed + bar + c.logOn + bar +
         c.logOff + bar + c.times + "\xBA " + c.location + "\r\n";
}

std::string ansiLine(const Columns& c) {
  const std::string esc = "\x1B[";
  const std::string bar = esc + "0;34m" + "\xBA ";
  return esc + "1m" + c.name + esc + "0;34m" + " \xBA " + esc + "0;36m" +
         c.node + " " + bar + esc + "0;0m" + c.speed + " " + bar + esc +
         "0;35m" + c.logOn + " " + bar + esc + "0;35m" + c.logOff + " " + bar +
         esc + "0;36m" + c.times + bar + esc + "1;36m" + c.location + esc +
         "37m" + "\r\n";
}

std::string avatarLine(const Columns& c) {
  auto colour = [](char attribute) { return std::string("\x16\x01") + attribute; };
  const std::string bar = " " + colour('\x01') + "\xBA ";
  return colour('\x0F') + c.name + bar + colour('\x03') + c.node + bar +
         colour('\x07') + c.speed + bar + colour('\x05') + c.logOn + bar +
         colour('\x05') + c.logOff + bar + colour('\x03') + c.times +
         colour('\x01') + "\xBA " + colour('\x0B') + c.location + "\r\n";
}

struct Format {
  const char* name;
  const BulletinWriter& (*writer)();
  std::string (*line)(const Columns&);
};

const Format kFormats[] = {
    {"ANS", ansiBulletinWriter, ansiLine},
    {"ASC", textBulletinWriter, textLine},
    {"AVT", avatarBulletinWriter, avatarLine},
};

// ---------------------------------------------------------------------------

void checkColumns(const CallerColumns& columns) {
  for (const ByteText* column :
       {&columns.name, &columns.node, &columns.speed, &columns.logOn,
        &columns.logOff, &columns.times, &columns.location})
    for (char c : column->view()) {
      auto byte = static_cast<unsigned char>(c);
      check(byte >= 0x20 && byte != 0x7F, "control byte in a caller column", byte);
    }
}

struct PassResult {
  std::string bytes;
  bool complete = false;  // false: a read failed and the pass stopped there
};

// One pass as the driver runs it: header, then the end test before each
// read, a line per record with a nonzero speed, footer.
PassResult runPass(CallerLog& log, const BulletinWriter& writer,
                   std::size_t logSize) {
  check(openCallerLog(log, std::string(kPath)) == LogStatus::kOk, "open failed");
  MemoryOutput out;
  writer.writeHeader(out);
  PassResult result;
  std::size_t reads = 0;
  CallerRecord record;
  for (;;) {
    bool atEnd = atEndOfLog(log);
    check(atEnd == (reads * kRecordSize == logSize), "wrong end of log", reads);
    if (atEnd) break;
    LogStatus status = readCallerRecord(log, record);
    ++reads;
    if (status != LogStatus::kOk) {
      check(logSize % kRecordSize != 0 && reads == logSize / kRecordSize + 1,
            "read failed before the partial record", reads);
      closeCallerLog(log);
      result.bytes = out.bytes();
      return result;
    }
    check(reads <= logSize / kRecordSize, "a partial record was read", reads);
    if (record.speed() != 0) {
      CallerColumns columns = makeCallerColumns(record);
      checkColumns(columns);
      writer.writeCallerLine(out, columns);
    }
  }
  writer.writeFooter(out);
  closeCallerLog(log);
  result.bytes = out.bytes();
  result.complete = true;
  return result;
}

std::string headerOf(const BulletinWriter& writer) {
  MemoryOutput out;
  writer.writeHeader(out);
  return out.bytes();
}

std::string footerOf(const BulletinWriter& writer) {
  MemoryOutput out;
  writer.writeFooter(out);
  return out.bytes();
}

// The text bulletin's caller lines, read back one by one: each ends in
// CR LF, holds no other control byte, and is the expected line.
void checkTextLines(std::string_view middle, const std::vector<Columns>& expected) {
  std::size_t count = 0;
  while (!middle.empty()) {
    std::size_t end = middle.find("\r\n"sv);
    check(end != std::string_view::npos, "caller line without CR LF", count);
    std::string_view line = middle.substr(0, end);
    for (char c : line) {
      auto byte = static_cast<unsigned char>(c);
      check(byte >= 0x20 && byte != 0x7F, "control byte in a caller line", count);
    }
    check(count < expected.size(), "more caller lines than calls", count);
    check(middle.substr(0, end + 2) == textLine(expected[count]),
          "caller line differs from its record", count);
    middle.remove_prefix(end + 2);
    ++count;
  }
  check(count == expected.size(), "fewer caller lines than calls", count);
}

void checkBulletin(const Format& format, const PassResult& pass,
                   const std::vector<Columns>& expected, bool whole) {
  const BulletinWriter& writer = format.writer();
  std::string header = headerOf(writer);
  std::string footer = footerOf(writer);
  std::string_view bytes = pass.bytes;
  check(pass.complete == whole, "pass ended wrongly", pass.bytes.size());
  check(bytes.starts_with(header), "bulletin does not start with its header");
  bytes.remove_prefix(header.size());
  if (whole) {
    check(bytes.ends_with(footer), "bulletin does not end with its footer");
    bytes.remove_suffix(footer.size());
  }
  std::string lines;
  for (const Columns& c : expected) lines += format.line(c);
  check(bytes == lines, "caller lines differ", bytes.size());
  if (format.line == textLine) checkTextLines(bytes, expected);
}

// A log larger than the reader's block, made by repeating the input: every
// whole record comes out byte for byte and the partial one fails.
void checkPastBlock(std::string_view data, std::span<const std::size_t> chunks) {
  std::string log;
  while (log.size() <= CallerLog::kBlockSize + kRecordSize) log.append(data);
  MemoryLogFileSystem fs(std::string(kPath), log, chunks);
  auto reader = std::make_unique<CallerLog>(fs);
  check(openCallerLog(*reader, std::string(kPath)) == LogStatus::kOk, "open failed");
  CallerRecord record;
  std::size_t whole = log.size() / kRecordSize;
  for (std::size_t i = 0; i < whole; ++i) {
    check(!atEndOfLog(*reader), "early end past the block", i);
    check(readCallerRecord(*reader, record) == LogStatus::kOk,
          "read failed past the block", i);
    std::string_view expected(log.data() + i * kRecordSize, kRecordSize);
    check(std::string_view(reinterpret_cast<const char*>(record.bytes.data()),
                           kRecordSize) == expected,
          "record differs past the block", i);
  }
  if (log.size() % kRecordSize == 0) {
    check(atEndOfLog(*reader), "no end past the block", whole);
  } else {
    check(!atEndOfLog(*reader), "end before the partial record", whole);
    check(readCallerRecord(*reader, record) == LogStatus::kFailed,
          "partial record read past the block", whole);
  }
  closeCallerLog(*reader);
  check(fs.openHandles() == 0, "handle left open");
}

// Uneven read sizes around the record and block sizes; none is 0, which a
// reader would take for the end of the file.
constexpr std::size_t kChunks[] = {1, 117, 118, 119, 7, 236, 4096, 3, 65535, 59};

}  // namespace
}  // namespace quorl::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorl;
  using namespace quorl::fuzzing;
  std::string_view log(reinterpret_cast<const char*>(data), size);

  std::vector<Columns> expected;
  for (std::size_t at = 0; at + kRecordSize <= size; at += kRecordSize) {
    std::string_view record = log.substr(at, kRecordSize);
    if (speedOf(record) != 0) expected.push_back(expectedColumns(record));
  }
  bool whole = size % kRecordSize == 0;

  // One reader for the three passes, reopened for each, as in a run.
  MemoryLogFileSystem fs(std::string(kPath), log);
  auto reader = std::make_unique<CallerLog>(fs);
  std::string plain[std::size(kFormats)];
  for (std::size_t i = 0; i < std::size(kFormats); ++i) {
    PassResult pass = runPass(*reader, kFormats[i].writer(), size);
    check(fs.openHandles() == 0, "handle left open", i);
    checkBulletin(kFormats[i], pass, expected, whole);
    plain[i] = std::move(pass.bytes);
  }

  // Reads cut into pieces give the same bulletins.
  MemoryLogFileSystem pieces(std::string(kPath), log, kChunks);
  auto pieceReader = std::make_unique<CallerLog>(pieces);
  for (std::size_t i = 0; i < std::size(kFormats); ++i) {
    PassResult pass = runPass(*pieceReader, kFormats[i].writer(), size);
    check(pass.bytes == plain[i], "cut reads change the bulletin", i);
  }

  if (size > 0 && size <= 4096) checkPastBlock(log, kChunks);
  return 0;
}
