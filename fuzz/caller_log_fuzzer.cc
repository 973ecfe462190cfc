// Feeds arbitrary bytes to the program as its caller log and runs the
// program's own passes on it, in memory: the reader, the columns, all three
// bulletin writers and the bulletin file. Besides crashes and sanitizer
// reports it stops on any broken promise:
//   - a log of whole records gives three bulletins, each its writer's header,
//     exactly one line per record with a nonzero speed, in file order, each
//     equal to the tests' reference line for the record, and its footer;
//   - no caller line holds a control byte (0x00-0x1F, 0x7F);
//   - a trailing partial record ends the first pass as an invalid record,
//     and leaves no bulletin and no temporary file behind;
//   - cutting the file's reads into small pieces changes nothing;
//   - past the reader's block size, records still come out intact.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/bulletin_file.h"
#include "bulletin/bulletin_writer.h"
#include "bulletin/byte_output.h"
#include "callerlog/caller_log.h"
#include "callerlog/caller_record.h"
#include "driver/outcome.h"
#include "driver/pass.h"
#include "fixtures/caller_record_copy.h"
#include "fixtures/memory_file_system.h"
#include "fixtures/memory_output.h"
#include "fixtures/reference_lines.h"

namespace quorl::fuzzing {
namespace {

using namespace std::string_view_literals;
using testing::ColumnTexts;
using testing::MemoryFileSystem;

[[noreturn]] void fail(const char* what, std::size_t detail) {
  std::fprintf(stderr, "caller_log_fuzzer: %s (%zu)\n", what, detail);
  std::abort();
}

void check(bool holds, const char* what, std::size_t detail = 0) {
  if (!holds) fail(what, detail);
}

constexpr std::string_view kPath = "LASTCALL.BBS";
constexpr std::string_view kBase = "out/YESTERDY";

// The reference line of each pass's format, by extension.
std::string (*referenceLine(std::string_view extension))(const ColumnTexts&) {
  if (extension == ".ANS") return testing::referenceAnsiLine;
  if (extension == ".AVT") return testing::referenceAvatarLine;
  return testing::referenceTextLine;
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
void checkTextLines(std::string_view middle, const std::vector<ColumnTexts>& expected) {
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
    check(middle.substr(0, end + 2) == testing::referenceTextLine(expected[count]),
          "caller line differs from its record", count);
    middle.remove_prefix(end + 2);
    ++count;
  }
  check(count == expected.size(), "fewer caller lines than calls", count);
}

void checkBulletin(const Pass& pass, const std::string& bytes,
                   const std::vector<ColumnTexts>& expected) {
  const BulletinWriter& writer = pass.writer();
  std::string header = headerOf(writer);
  std::string footer = footerOf(writer);
  std::string_view rest = bytes;
  check(rest.starts_with(header), "bulletin does not start with its header");
  rest.remove_prefix(header.size());
  check(rest.ends_with(footer), "bulletin does not end with its footer");
  rest.remove_suffix(footer.size());
  std::string lines;
  for (const ColumnTexts& c : expected) lines += referenceLine(pass.extension)(c);
  check(rest == lines, "caller lines differ", rest.size());
  if (std::string_view(pass.extension) == ".ASC") checkTextLines(rest, expected);
}

// A whole run's passes, as the driver runs them, on the log in memory.
// Gives the finished bulletins by extension.
std::map<std::string, std::string> runPasses(std::string_view log,
                                             std::span<const std::size_t> chunks,
                                             const std::vector<ColumnTexts>& expected) {
  bool whole = log.size() % kRecordSize == 0;
  MemoryFileSystem fs(std::string(kPath), log, chunks);
  std::map<std::string, std::string> bulletins;
  {
    CallerLog reader(fs);
    for (const Pass& pass : passTable()) {
      Outcome end = Finished{};
      {
        BulletinFile out(fs, std::string(kBase) + pass.extension);
        check(!out.create(), "create failed");
        check(reader.openCallerLog(std::string(kPath)), "open failed");
        end = runPass(pass, reader, std::string(kPath), out);
        // Each bulletin put in place at once: what the fuzzer checks is
        // the bytes of each pass.
        if (finished(end)) check(!out.seal() && !out.replace(), "bulletin not put in place");
      }
      if (!whole) {
        const auto* problem = std::get_if<CallerLogProblem>(&end);
        check(problem != nullptr && *problem == CallerLogProblem::kDamaged,
              "partial record not reported", log.size());
        check(fs.files().empty(), "a file is left after an invalid record");
        break;
      }
      check(finished(end), "pass of whole records did not finish");
      check(fs.openHandles() == 0, "handle left open after a pass");
      auto file = fs.files().find(std::string(kBase) + pass.extension);
      check(file != fs.files().end(), "no bulletin after a finished pass");
      checkBulletin(pass, file->second, expected);
      bulletins[pass.extension] = file->second;
    }
  }
  check(fs.openHandles() == 0, "handle left open");
  if (whole) check(fs.files().size() == passTable().size(), "files other than the bulletins");
  return bulletins;
}

// A log larger than the reader's block, made by repeating the input: every
// whole record comes out byte for byte and the partial one fails.
void checkPastBlock(std::string_view data, std::span<const std::size_t> chunks) {
  std::string log;
  while (log.size() <= CallerLog::kBlockSize + kRecordSize) log.append(data);
  MemoryFileSystem fs(std::string(kPath), log, chunks);
  auto reader = std::make_unique<CallerLog>(fs);
  check(reader->openCallerLog(std::string(kPath)), "open failed");
  CallerRecord record;
  std::size_t whole = log.size() / kRecordSize;
  for (std::size_t i = 0; i < whole; ++i) {
    check(!reader->atEndOfLog(), "early end past the block", i);
    check(readCallerRecord(*reader, record), "read failed past the block", i);
    std::string_view expected(log.data() + i * kRecordSize, kRecordSize);
    check(std::string_view(reinterpret_cast<const char*>(record.bytes.data()), kRecordSize) ==
              expected,
          "record differs past the block", i);
  }
  if (log.size() % kRecordSize == 0) {
    check(reader->atEndOfLog(), "no end past the block", whole);
  } else {
    check(!reader->atEndOfLog(), "end before the partial record", whole);
    check(!readCallerRecord(*reader, record), "partial record read past the block", whole);
  }
  check(reader->closeCallerLog(), "close failed");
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

  std::vector<ColumnTexts> expected;
  for (std::size_t at = 0; at + kRecordSize <= size; at += kRecordSize) {
    CallerRecord record;
    std::memcpy(record.bytes.data(), data + at, kRecordSize);
    if (record.speed() != 0) expected.push_back(testing::referenceColumns(record));
  }

  auto plain = runPasses(log, {}, expected);
  // Reads cut into pieces give the same bulletins.
  check(runPasses(log, kChunks, expected) == plain, "cut reads change a bulletin");

  if (size > 0 && size <= 4096) checkPastBlock(log, kChunks);
  return 0;
}
