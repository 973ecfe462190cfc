// Which runtime error number the sysop is shown for a failure.
#pragma once

#include "io/io_failure.h"

namespace quorl {

/// The number reported for a failure and returned as the exit status. The
/// table is the platform's: errno values on POSIX.
int runtimeErrorNumber(const IoFailure& failure);

}  // namespace quorl
