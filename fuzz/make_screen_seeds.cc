// Writes the screen fuzzer's seed corpus: the sample log's three bulletins
// as the writers make them, and short files that each start the fuzzer near
// one hard case of the decoders.
//
//   make_screen_seeds DIR SAMPLE_LOG
#include <string>
#include <vector>

#include "bulletin/bulletin_writer.h"
#include "bulletin/byte_output.h"
#include "callerlog/caller_record.h"
#include "fixtures/caller_record_copy.h"
#include "fixtures/memory_output.h"
#include "seed_files.h"

namespace {

using namespace quorl;

std::string bulletinOf(const BulletinWriter& writer, const std::string& log) {
  MemoryOutput out;
  writer.writeHeader(out);
  for (std::size_t at = 0; at + kRecordSize <= log.size(); at += kRecordSize) {
    CallerRecord record;
    for (std::size_t i = 0; i < kRecordSize; ++i)
      record.bytes[i] = static_cast<unsigned char>(log[at + i]);
    if (record.speed() != 0) writer.writeCallerLine(out, record.view());
  }
  writer.writeFooter(out);
  return out.bytes();
}

}  // namespace

int main(int argc, char** argv) {
  return quorl::fuzzing::writeSeedFiles(argc, argv, [](const std::string& sample) {
    return std::vector<quorl::fuzzing::Seed>{
        {"sample_ans", bulletinOf(ansiBulletinWriter(), sample)},
        {"sample_avt", bulletinOf(avatarBulletinWriter(), sample)},
        {"sample_asc", bulletinOf(textBulletinWriter(), sample)},
        {"cut_sequence", "Hello\x1B[1;3"},
        {"cut_repeat", "Hello\x19-"},
        {"lone_attribute", "Hello\x16"},
        {"far_cursor", "\x1B[9999;99Hx\x1B[65535C\x1B[Hy"},
        {"many_parameters", "\x1B[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;31mx"},
        // clang-format off
        {"unknown_codes", "\x1B[5A\x1B[u\x1B[K\x1B" "c\x16\x08\x01"},
        {"full_rows", std::string(80, '=') + "\r\n" + std::string(81, '-') + "\r\n<&>\"\xFF"},
        {"clears", "ab\x0C\x16\x01\x1F\x0C" "c\x1B[44m\x1B[2Jd"},
        // clang-format on
    };
  });
}
