// The Windows file system. The program uses platformFileSystem(), whose
// replacements wait for a caller holding a bulletin by the system's clock;
// a test makes its own to hand them a clock of its own.
#pragma once

#include <memory>

#include "io/file_system.h"
#include "io/windows_replace.h"

namespace quorl {

/// A file system whose renames and waits for a held bulletin make their
/// calls through `calls`, which must outlive it.
std::unique_ptr<FileSystem> makeWindowsFileSystem(ReplaceCalls& calls);

}  // namespace quorl
