/*
 * Works out what a pass should produce by running its writer over the log's records into memory,
 * and adapts expected error lines to a pass. Bad input is reported as a test failure, but the
 * functions still return a value.
 */
#include "support/pass_table.h"

#include <gtest/gtest.h>
#include <cstring>

#include "bulletin/byte_output.h"
#include "callerlog/caller_record.h"
#include "fixtures/caller_record_copy.h"
#include "fixtures/memory_output.h"

namespace quorl::testing {

const PassRow& passWriting(const BulletinWriter& (*writer)()) {
  for (const PassRow& pass : kPassRows)
    if (pass.writer == writer) return pass;
  ADD_FAILURE() << "no pass has this writer";
  // ADD_FAILURE does not stop the test, and a reference has to be returned.
  return kPassRows[0];
}

std::string expectedBulletin(const PassRow& pass, std::string_view logBytes) {
  EXPECT_EQ(logBytes.size() % kRecordSize, 0u) << "a log of whole records";
  const BulletinWriter& writer = pass.writer();
  MemoryOutput out;
  writer.writeHeader(out);
  // The bound leaves out an incomplete record at the end.
  for (std::size_t at = 0; at + kRecordSize <= logBytes.size(); at += kRecordSize) {
    CallerRecord record;
    std::memcpy(record.bytes.data(), logBytes.data() + at, kRecordSize);
    if (record.speed() != 0) writer.writeCallerLine(out, record.view());
  }
  writer.writeFooter(out);
  return out.bytes();
}

std::string inPass(std::string_view passOneLine, const PassRow& pass) {
  constexpr std::string_view kPassOne = " at 0001:";
  std::string line(passOneLine);
  std::size_t at = line.find(kPassOne);
  if (at == std::string::npos) {
    ADD_FAILURE() << "not a runtime error of pass 1: " << line;
    return line;
  }
  // Skips the four characters of " at " and replaces the four digits, so " at 0001:" becomes " at
  // 0003:" for the third pass.
  line.replace(at + 4, 4, pass.location);
  return line;
}

}  // namespace quorl::testing
