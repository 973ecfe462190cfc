#include "driver/runtime_error.h"

#include <windows.h>

#include "io/windows_path.h"
#include "io/windows_replace.h"

namespace quorl {
namespace {

// Windows error codes are the DOS numbers the sysop knows (2 file not found,
// 3 path not found, 5 access denied, 32 sharing violation ...), so they are
// shown as they are, except where DOS had its own number.
constexpr int kDiskReadError = 100;
constexpr int kDiskWriteError = 101;

}  // namespace

int runtimeErrorNumber(const RuntimeError& failure) {
  // Failing to tell the end of the log is a read error whatever the cause.
  if (failure.operation == Operation::kLogEndTest) return kDiskReadError;
  // Another run kept the base name's lock for the whole wait.
  if (failure.operation == Operation::kRunLock && failure.error == 0) return ERROR_LOCK_VIOLATION;
  // A file held open is the system's own code, as it always was.
  switch (failure.error) {
    case 0:  // a short write
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return kDiskWriteError;
    default: return failure.error;
  }
}

std::string heldOpenReason() {
  return "it is in use by another program, still after a wait of " +
         std::to_string(kReplaceWaitMilliseconds / 1000) + " seconds";
}

std::string systemReason(int error) {
  wchar_t* text = nullptr;
  DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason = length > 0 ? utf8Text(text) : std::string();
  if (text != nullptr) ::LocalFree(text);
  // Windows ends its messages with a full stop and a line end; the line
  // this goes into has its own end.
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.'))
    reason.pop_back();
  return reason.empty() ? "Windows error " + std::to_string(error) : reason;
}

int accessDeniedError() { return ERROR_ACCESS_DENIED; }

// Any program that can open the folder can hold the lock's name, and
// Windows does not say which program holds a file.
const char* busyLockReason() {
  return "another run, or another program, has held its lock file for 30 seconds";
}

}  // namespace quorl
