// The POSIX file system with its early flush chosen, for tests that make
// that flush fail (the program uses platformFileSystem()).
#pragma once

#include <memory>

#include "io/file_system.h"
#include "io/posix_background_sync.h"

namespace quorl {

/// `flush` stands for fdatasync in the flushes BackgroundSync makes early.
std::unique_ptr<FileSystem> makePosixFileSystem(BackgroundSync::Flush flush);

}  // namespace quorl
