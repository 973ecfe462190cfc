// A bulletin file written in one go, for tests of its failures: the first
// step that failed, if any.
#pragma once

#include <optional>

#include "bulletin/bulletin_file.h"

namespace quorl::testing {

/// Creates `out`, puts into it with `put(out)` and commits it.
template <typename Put>
std::optional<BulletinFile::Failure> writeBulletin(BulletinFile& out, Put put) {
  if (auto failure = out.create()) return failure;
  put(static_cast<ByteOutput&>(out));
  return out.commit();
}

}  // namespace quorl::testing
