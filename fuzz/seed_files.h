// What the two seed tools share: the command line "TOOL DIR SAMPLE_LOG",
// the sample log read whole, and each seed saved as a file in DIR.
#pragma once

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quorl::fuzzing {

struct Seed {
  const char* name;
  std::string bytes;
};

inline bool saveSeed(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::perror(path.c_str());
  return static_cast<bool>(out);
}

/// A seed tool's whole main: `makeSeeds(sample)` gives the seeds, made
/// from the sample log's bytes. Exit status 2 for a wrong command line, 1
/// when the sample cannot be read or a seed cannot be written.
template <typename MakeSeeds>
int writeSeedFiles(int argc, char** argv, MakeSeeds makeSeeds) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DIR SAMPLE_LOG\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  std::ifstream sampleFile(argv[2], std::ios::binary);
  const std::string sample((std::istreambuf_iterator<char>(sampleFile)),
                           std::istreambuf_iterator<char>());
  if (!sampleFile || sample.empty()) {
    std::perror(argv[2]);
    return 1;
  }
  const std::vector<Seed> seeds = makeSeeds(sample);
  for (const Seed& seed : seeds)
    if (!saveSeed(dir + "/" + seed.name, seed.bytes)) return 1;
  return 0;
}

}  // namespace quorl::fuzzing
