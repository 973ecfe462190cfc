// Writes the fuzzer's seed corpus: small caller logs that each start the
// fuzzer near one hard case.
//
//   make_seed_corpus DIR SAMPLE_LOG
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "caller_log_bytes.h"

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

bool save(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::perror(path.c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DIR SAMPLE_LOG\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1];
  std::ifstream sampleFile(argv[2], std::ios::binary);
  std::string sample((std::istreambuf_iterator<char>(sampleFile)),
                     std::istreambuf_iterator<char>());
  if (!sampleFile || sample.empty()) {
    std::perror(argv[2]);
    return 1;
  }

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

  struct Seed {
    const char* name;
    std::string bytes;
  };
  const Seed seeds[] = {
      {"sample_log", sample},
      {"empty", ""},
      {"one_record", one},
      {"cut_record", one + one.substr(0, 60)},
      {"one_byte_short", (one + one).substr(0, 2 * one.size() - 1)},
      {"control_bytes", controlCall + one},
      {"length_past_room", tooLong.bytes()},
      {"all_speed_zero", skipped + skipped + skipped},
  };
  for (const Seed& seed : seeds)
    if (!save(dir + "/" + seed.name, seed.bytes)) return 1;
  return 0;
}
