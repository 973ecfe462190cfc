#include "driver/runtime_error.h"

#include <cerrno>
#include <cstring>

namespace quorl {
namespace {

// Numbers the sysop knows from the original platform.
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kLockViolation = 33;
constexpr int kDiskReadError = 100;
constexpr int kDiskWriteError = 101;

struct ErrnoRow {
  int error;
  int number;
};

constexpr ErrnoRow kErrnoTable[] = {
    {ENOENT, kPathNotFound},   {ENOTDIR, kPathNotFound},    {ENAMETOOLONG, kPathNotFound},
    {ELOOP, kPathNotFound},    {EACCES, kAccessDenied},     {EPERM, kAccessDenied},
    {EROFS, kAccessDenied},    {EISDIR, kAccessDenied},     {ETXTBSY, kAccessDenied},
    {EEXIST, kAccessDenied},   {EMFILE, kTooManyOpenFiles}, {ENFILE, kTooManyOpenFiles},
    {ENOSPC, kDiskWriteError}, {EDQUOT, kDiskWriteError},   {EFBIG, kDiskWriteError},
};

}  // namespace

int runtimeErrorNumber(const RuntimeError& failure) {
  // Failing to tell the end of the log is a read error whatever the cause.
  if (failure.operation == Operation::kLogEndTest) return kDiskReadError;
  // Another run kept the base name's lock for the whole wait.
  if (failure.operation == Operation::kRunLock && failure.error == 0) return kLockViolation;
  if (failure.error == 0) return kDiskWriteError;  // a short write
  for (const ErrnoRow& row : kErrnoTable)
    if (row.error == failure.error) return row.number;
  // Anything else: a read error on the caller log's side, a write error on
  // the side of the bulletins and the console.
  return failure.operation == Operation::kLogClose ? kDiskReadError : kDiskWriteError;
}

std::string systemReason(int error) { return std::strerror(error); }

// A rename here waits for no one, so nothing is ever held against it.
std::string heldOpenReason() { return "it is in use by another program"; }

int accessDeniedError() { return EACCES; }

// Only the user's own processes can open a lock a run made.
const char* busyLockReason() { return "another run on it has not finished in 30 seconds"; }

}  // namespace quorl
