// A bulletin writer's output kept in memory, for the tests and the fuzzer.
#pragma once

#include <string>
#include <string_view>

#include "bulletin/byte_output.h"

namespace quorl {

/// Keeps everything written.
class MemoryOutput final : public ByteOutput {
 public:
  const std::string& bytes() {
    drainBlock();
    return kept_;
  }

 protected:
  void drain(std::string_view block) override { kept_.append(block); }

 private:
  std::string kept_;
};

}  // namespace quorl
