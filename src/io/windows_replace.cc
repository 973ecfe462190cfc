#include "io/windows_replace.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace quorl {
namespace {

// FileRenameInfoEx (Windows 10 1607), which mingw-w64's headers declare only
// for a version number no Windows has.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

DWORD lastError() {
  DWORD error = ::GetLastError();
  return error == 0 ? ERROR_GEN_FAILURE : error;
}

// The NT form of a path, which the rename below takes: "\??\" before the
// whole path, "\??\UNC\" for a share's.
std::wstring ntPath(const std::wstring& path) {
  std::wstring full = path;
  if (full.compare(0, 4, L"\\\\?\\") == 0) return L"\\??\\" + full.substr(4);
  DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size != 0) {
    full.assign(size, L'\0');
    DWORD length = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    full.resize(length < size ? length : 0);
  }
  if (full.compare(0, 2, L"\\\\") == 0) return L"\\??\\UNC\\" + full.substr(2);
  return L"\\??\\" + full;
}

class SystemReplaceCalls final : public ReplaceCalls {
 public:
  DWORD renamePosix(const std::wstring& from, const std::wstring& to) override {
    HANDLE file = ::CreateFileW(from.c_str(), DELETE | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lastError();
    const std::wstring target = ntPath(to);
    const std::size_t nameBytes = target.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->Flags = FILE_RENAME_FLAG_POSIX_SEMANTICS | FILE_RENAME_FLAG_REPLACE_IF_EXISTS;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(info->FileName, target.data(), nameBytes);
    DWORD error = ::SetFileInformationByHandle(file, kFileRenameInfoEx, info,
                                               static_cast<DWORD>(buffer.size()))
                      ? 0
                      : lastError();
    // Written through, as the move below is.
    if (error == 0) ::FlushFileBuffers(file);
    ::CloseHandle(file);
    return error;
  }
  DWORD move(const std::wstring& from, const std::wstring& to) override {
    return ::MoveFileExW(from.c_str(), to.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : lastError();
  }
  DWORD attributes(const std::wstring& path) override { return ::GetFileAttributesW(path.c_str()); }
  DWORD openForDelete(const std::wstring& path) override {
    HANDLE file =
        ::CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lastError();
    ::CloseHandle(file);
    return 0;
  }
  ULONGLONG milliseconds() override { return ::GetTickCount64(); }
  void sleep(DWORD milliseconds) override { ::Sleep(milliseconds); }
};

// Whether the move over `to` failed because someone holds `to` open. NTFS
// says access denied for that too, and for a folder, a read-only file and a
// real denial, which waiting does not mend: only where a delete of `to`
// would meet a sharing violation (or goes through now) is it a reader.
bool isHeld(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

bool heldByAReader(DWORD error, const std::wstring& to, ReplaceCalls& calls) {
  if (isHeld(error)) return true;
  if (error != ERROR_ACCESS_DENIED) return false;
  DWORD attributes = calls.attributes(to);
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0)
    return false;
  DWORD probe = calls.openForDelete(to);
  return probe == 0 || isHeld(probe);
}

}  // namespace

ReplaceCalls& systemReplaceCalls() {
  static SystemReplaceCalls calls;
  return calls;
}

namespace {

std::wstring folderOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/:");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// The answers of a system or a volume without the rename, not of one file.
bool lacksPosixRename(DWORD error) {
  return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
         error == ERROR_INVALID_FUNCTION;
}

}  // namespace

IoError replaceFile(const std::wstring& from, const std::wstring& to, ReplaceCalls& calls,
                    PosixRenameSupport* support) {
  const bool knownMissing =
      support != nullptr && support->missing && support->folder == folderOf(to);
  if (!knownMissing) {
    // Where it fails (older Windows, FAT, a share, or any other reason), the
    // move below says why, as it always did.
    const DWORD posix = calls.renamePosix(from, to);
    if (posix == 0) return 0;
    if (support != nullptr && lacksPosixRename(posix)) {
      support->missing = true;
      support->folder = folderOf(to);
    }
  }
  const DWORD error = calls.move(from, to);
  if (error == 0) return 0;
  if (heldByAReader(error, to, calls)) return {static_cast<int>(error), IoFault::kHeldOpen};
  return static_cast<int>(error);
}

namespace {

void begin(ReplaceWait& wait, ReplaceCalls& calls) {
  if (wait.begun) return;
  wait.begun = true;
  wait.end = calls.milliseconds() + kReplaceWaitMilliseconds;
}

}  // namespace

IoError awaitReplaceable(std::span<const std::wstring> targets, ReplaceWait& wait,
                         std::size_t* which, ReplaceCalls& calls) {
  begin(wait, calls);
  for (std::size_t at = 0; at < targets.size(); ++at) {
    *which = at;
    for (;;) {
      DWORD error = calls.openForDelete(targets[at]);
      // Free now, or not there: nothing holds it.
      if (error == 0 || error == ERROR_FILE_NOT_FOUND) break;
      // A folder, a read-only file or a real denial: waiting mends nothing.
      if (!isHeld(error)) return static_cast<int>(error);
      if (calls.milliseconds() >= wait.end) return {ERROR_ACCESS_DENIED, IoFault::kHeldOpen};
      calls.sleep(kReplaceRetryPause);
    }
  }
  *which = 0;
  return 0;
}

bool pauseForHeld(ReplaceWait& wait, ReplaceCalls& calls) {
  begin(wait, calls);
  if (calls.milliseconds() >= wait.end) return false;
  calls.sleep(kReplaceRetryPause);
  return true;
}

}  // namespace quorl
