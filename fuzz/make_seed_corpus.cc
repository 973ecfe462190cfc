// Writes the fuzzer's seed corpus: small caller logs that each start the
// fuzzer near one hard case.
//
//   make_seed_corpus DIR SAMPLE_LOG
#include <string>
#include <vector>

#include "fixtures/caller_log_bytes.h"
#include "seed_files.h"

namespace {

using quorl::testing::RecordBytes;

RecordBytes ordinaryCall() {
  return RecordBytes()
      .node(1)
      .name("Marta Kowalczyk")
      .location("Gdansk, Poland")
      .speed(14400)
      .times(212)
      .logOn("07:02")
      .logOff("07:31");
}

}  // namespace

int main(int argc, char** argv) {
  return quorl::fuzzing::writeSeedFiles(argc, argv, [](const std::string& sample) {
    std::string controls;
    for (int c = 0; c < 0x20; ++c) controls += static_cast<char>(c);
    controls += '\x7F';
    std::string controlCall = RecordBytes()
                                  .node(2)
                                  .name(controls.substr(0, 35))
                                  .location("\x1B[2J\x0C\x16\x01\x19 X")
                                  .speed(2400)
                                  .times(-45)
                                  .logOn("\x1B[0m")
                                  .logOff("\r\n\x01\x7F\x08")
                                  .bytes();

    // Length bytes of 255 claim far more than each field's room; the bytes
    // after the fields are filled so that reading past a room would show.
    RecordBytes tooLong = RecordBytes()
                              .node(255)
                              .name(std::string(35, 'N'))
                              .location(std::string(25, 'L'))
                              .speed(65535)
                              .times(-2147483647 - 1)
                              .logOn("12345")
                              .logOff("67890");
    for (std::size_t offset : {std::size_t{1}, std::size_t{73}, std::size_t{105}, std::size_t{111}})
      tooLong.raw(offset, 255);
    for (std::size_t offset = 37; offset < 73; ++offset) tooLong.raw(offset, '#');
    tooLong.raw(117, '#');

    std::string one = ordinaryCall().bytes();
    std::string skipped = ordinaryCall().speed(0).bytes();

    return std::vector<quorl::fuzzing::Seed>{
        {"sample_log", sample},
        {"empty", ""},
        {"one_record", one},
        {"cut_record", one + one.substr(0, 60)},
        {"one_byte_short", (one + one).substr(0, 2 * one.size() - 1)},
        {"control_bytes", controlCall + one},
        {"length_past_room", tooLong.bytes()},
        {"all_speed_zero", skipped + skipped + skipped},
    };
  });
}
