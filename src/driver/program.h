// The process around a run: signal handling, the real console, the exit
// status. main() is this with the platform's file system; a test program
// can hand in a file system of its own and keep everything else.
#pragma once

#include "io/file_system.h"

namespace quorl {

/// Runs the program as main() does and gives the exit status.
int runProcess(int argc, char** argv, FileSystem& fs);

}  // namespace quorl
