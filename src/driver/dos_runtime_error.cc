#include "driver/runtime_error.h"

#include "io/dos_calls.h"

namespace quorl {
namespace {

// DOS's own numbers for what its calls do not report as errors.
constexpr int kDiskReadError = 100;
constexpr int kDiskWriteError = 101;

struct Reason {
  int error;
  const char* text;
};

// DOS's names for the error numbers its file calls give, as its own
// messages say them; the rarer ones are shown by number. Files to open are
// CONFIG.SYS's FILES= for all programs together, which the sysop raises.
constexpr Reason kReasons[] = {
    {1, "Invalid function"},      {2, "File not found"},
    {3, "Path not found"},        {4, "Too many open files: raise FILES= in CONFIG.SYS"},
    {5, "Access denied"},         {6, "Invalid handle"},
    {8, "Insufficient memory"},   {15, "Invalid drive"},
    {19, "Disk write-protected"}, {21, "Drive not ready"},
    {29, "Write fault"},          {30, "Read fault"},
    {31, "General failure"},      {32, "Sharing violation"},
    {33, "Lock violation"},       {39, "Insufficient disk space"},
    {80, "File exists"},          {82, "Cannot make directory entry"},
    {83, "Fail on INT 24"},
};

}  // namespace

int runtimeErrorNumber(const RuntimeError& failure) {
  // Failing to tell the end of the log is a read error whatever the cause.
  if (failure.operation == Operation::kLogEndTest) return kDiskReadError;
  // Another run kept the base name's lock for the whole wait.
  if (failure.operation == Operation::kRunLock && failure.error == 0) return dos::kLockViolation;
  // DOS reports a full disk as a write that wrote less.
  if (failure.error == 0) return kDiskWriteError;
  return failure.error;
}

// DOS keeps no file open against a rename of another program's.
std::string heldOpenReason() { return "it is in use by another program"; }

std::string systemReason(int error) {
  for (const Reason& reason : kReasons)
    if (reason.error == error) return reason.text;
  return "DOS error " + std::to_string(error);
}

int accessDeniedError() { return dos::kAccessDenied; }

// A lock under SHARE or a multitasker does not say whose it is.
const char* busyLockReason() {
  return "another run, or another program, has held its lock file for 30 seconds";
}

}  // namespace quorl
