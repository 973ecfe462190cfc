// Which runtime error number the sysop is shown for a failure.
#pragma once

#include <string>

#include "driver/outcome.h"

namespace quorl {

/// The runtime errors of the process itself rather than of a file, in the
/// numbers a sysop knows from DOS: stack overflow, heap overflow.
inline constexpr int kStackOverflow = 202;
inline constexpr int kHeapOverflow = 203;
/// The status of a failure after which the old bulletins could not all be
/// put back: the one case in which the set is neither all new nor all old.
inline constexpr int kPutBackFailed = 99;

/// The number reported for a failure and returned as the exit status. The
/// table is the platform's: errno values on POSIX.
int runtimeErrorNumber(const RuntimeError& error);

/// The status and number a failure is reported with: kPutBackFailed where
/// the old bulletins could not all be put back, else runtimeErrorNumber.
inline int reportedNumber(const RuntimeError& error) {
  return error.putBack ? kPutBackFailed : runtimeErrorNumber(error);
}

/// The system's own words for one of its error codes, as its tools say it
/// ("No such file or directory").
std::string systemReason(int error);

/// What is said for a file another program held open against its
/// replacement for the whole wait (IoFault::kHeldOpen, Windows), instead of
/// the access denied that would send the sysop to the folder's permissions.
std::string heldOpenReason();

/// What is said when the lock of a base name was held for the whole wait:
/// another run's, or, where the platform cannot tell, another program's.
const char* busyLockReason();

/// The platform's error code shown as access denied (005), for what the
/// program refuses to do itself.
int accessDeniedError();

}  // namespace quorl
