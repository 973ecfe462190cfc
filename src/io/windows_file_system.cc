// The file system on Windows: the wide (UTF-16) calls, so that any path the
// sysop can type works; paths travel through the program as UTF-8.
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/windows_file_system.h"
#include "io/windows_path.h"
#include "io/windows_replace.h"

namespace quorl {
namespace {

HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }
FileHandle fileOf(HANDLE handle) { return reinterpret_cast<FileHandle>(handle); }

// The run lock's handle, for the console control handler: closing it
// removes the file (it was made delete-on-close) before the process ends,
// where the system would close it only afterwards. Whoever takes it from
// here closes it.
HANDLE volatile heldRunLock = nullptr;

int lastError() {
  DWORD error = ::GetLastError();
  // A failed call always sets an error; should it not, it is still a failure.
  return error == 0 ? ERROR_GEN_FAILURE : static_cast<int>(error);
}

// The owner calls, from advapi32.dll loaded at the first owner check (the
// run lock's, in every run that takes it): the usage screen and the
// version never ask, and loading it (and sechost.dll and ucrtbase.dll
// behind it) at their start cost about 2 ms under Wine.
struct OwnerCalls {
  decltype(&::GetSecurityInfo) getSecurityInfo = nullptr;
  decltype(&::OpenProcessToken) openProcessToken = nullptr;
  decltype(&::GetTokenInformation) getTokenInformation = nullptr;
  decltype(&::EqualSid) equalSid = nullptr;
  DWORD error = 0;  ///< why they could not be had
};

template <typename Function>
bool resolve(HMODULE module, const char* name, Function* function) {
  // Through the generic function type, which GCC lets any function pointer
  // be cast to and from.
  *function =
      reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
  return *function != nullptr;
}

const OwnerCalls& ownerCalls() {
  static const OwnerCalls calls = [] {
    OwnerCalls found;
    // From the system's folder only, never the current one's.
    HMODULE module = ::LoadLibraryExW(L"advapi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr || !resolve(module, "GetSecurityInfo", &found.getSecurityInfo) ||
        !resolve(module, "OpenProcessToken", &found.openProcessToken) ||
        !resolve(module, "GetTokenInformation", &found.getTokenInformation) ||
        !resolve(module, "EqualSid", &found.equalSid)) {
      found.error = static_cast<DWORD>(lastError());
    }
    return found;
  }();
  return calls;
}

// One WriteFile or ReadFile moves at most a DWORD's worth.
DWORD chunk(std::size_t size) {
  return size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
}

class WindowsFileSystem final : public FileSystem {
 public:
  explicit WindowsFileSystem(ReplaceCalls& calls) : calls_(calls) {}

  IoError openForReading(const std::string& path, FileHandle* file) override {
    // The BBS keeps writing, renaming or removing its log while it is read.
    HANDLE handle =
        ::CreateFileW(widePath(path).c_str(), GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    // A directory does not open without backup semantics: access denied.
    if (handle == INVALID_HANDLE_VALUE) return lastError();
    // Only a file on disk is a caller log: a pipe or a device (CON, NUL)
    // is refused before it is read.
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
      ::CloseHandle(handle);
      return {0, IoFault::kNotRegularFile};
    }
    *file = fileOf(handle);
    return 0;
  }

  int read(FileHandle file, void* buffer, std::size_t size, std::size_t* got) override {
    DWORD n = 0;
    if (!::ReadFile(handleOf(file), buffer, chunk(size), &n, nullptr)) return lastError();
    *got = n;
    return 0;
  }

  int size(FileHandle file, std::uint64_t* bytes) override {
    LARGE_INTEGER length;
    if (!::GetFileSizeEx(handleOf(file), &length)) return lastError();
    *bytes = static_cast<std::uint64_t>(length.QuadPart);
    return 0;
  }

  int sameFile(FileHandle file, const std::string& path, bool* same) override {
    BY_HANDLE_FILE_INFORMATION open;
    if (!::GetFileInformationByHandle(handleOf(file), &open)) return lastError();
    *same = false;
    HANDLE named = ::CreateFileW(widePath(path).c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE) return 0;  // not there: not the log
    BY_HANDLE_FILE_INFORMATION other;
    if (::GetFileInformationByHandle(named, &other))
      *same = other.dwVolumeSerialNumber == open.dwVolumeSerialNumber &&
              other.nFileIndexHigh == open.nFileIndexHigh &&
              other.nFileIndexLow == open.nFileIndexLow;
    ::CloseHandle(named);
    return 0;
  }

  int identity(FileHandle file, FileIdentity* identity) override {
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handleOf(file), &info)) return lastError();
    *identity = {info.dwVolumeSerialNumber,
                 (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return 0;
  }

  void waitForWriter() override { ::Sleep(50); }

  // Windows has no file without a name; the temporary is a named one that
  // the console control handler removes.
  IoError createTemporary(const std::string&, FileHandle*) override {
    return {0, IoFault::kNotSupported};
  }
  int nameTemporary(FileHandle, const std::string&) override { return ERROR_NOT_SUPPORTED; }

  // One byte far past any bulletin's end, so the lock keeps no reader out.
  int lockExclusive(FileHandle file, bool* locked) override {
    OVERLAPPED at{};
    at.OffsetHigh = 0x7FFFFFFF;
    *locked = ::LockFileEx(handleOf(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                           1, 0, &at) != 0;
    if (*locked) return 0;
    DWORD error = ::GetLastError();
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? 0 : lastError();
  }

  IoError openUnfollowed(const std::string& path, FileHandle* file) override {
    // The reparse point itself is opened, not what it points to, and then
    // refused.
    HANDLE handle = ::CreateFileW(widePath(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return lastError();
    BY_HANDLE_FILE_INFORMATION info;
    const IoError error = !::GetFileInformationByHandle(handle, &info) ? IoError(lastError())
                          : (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
                                  ::GetFileType(handle) != FILE_TYPE_DISK
                              ? IoError(0, IoFault::kNotRegularFile)
                              : IoError();
    if (error) {
      ::CloseHandle(handle);
      return error;
    }
    *file = fileOf(handle);
    return 0;
  }

  int ownedByUser(FileHandle file, bool* owned) override {
    const OwnerCalls& calls = ownerCalls();
    if (calls.error != 0) return static_cast<int>(calls.error);
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD error = calls.getSecurityInfo(handleOf(file), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                        &owner, nullptr, nullptr, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) return static_cast<int>(error);
    HANDLE token = nullptr;
    unsigned char buffer[256];
    DWORD size = 0;
    *owned = false;
    if (calls.openProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
      if (calls.getTokenInformation(token, TokenUser, buffer, sizeof buffer, &size))
        *owned = calls.equalSid(owner, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid) != 0;
      else error = ::GetLastError();
      ::CloseHandle(token);
    } else {
      error = ::GetLastError();
    }
    ::LocalFree(descriptor);
    return static_cast<int>(error);
  }

  // Made new, opened for no one else and removed when its handle closes,
  // however the process ends: a second run meets a sharing violation while
  // it lives, as it does with any program that holds the name open, which
  // Windows does not tell apart. A file of that name that is already there
  // is a run's only if the system went down under one: the user's, empty,
  // with no other name; it is held, and never removed. Anything else there
  // (data, a hard link, a folder, a link) is no lock at all.
  int lockRun(const std::string& path, FileHandle* lock, RunLockState* state) override {
    *lock = kNoFile;
    *state = RunLockState::kBusy;
    const std::wstring wide = widePath(path);
    HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ | DELETE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      // The name itself, not what a link there points to.
      const DWORD attributes = ::GetFileAttributesW(wide.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
          *state = RunLockState::kLink;
          return 0;
        }
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          *state = RunLockState::kFolder;
          return 0;
        }
      }
      if (error == ERROR_FILE_EXISTS)
        handle = ::CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      if (handle == INVALID_HANDLE_VALUE) {
        const DWORD opened = error == ERROR_FILE_EXISTS ? ::GetLastError() : error;
        // Access denied is also what a file being deleted gives: its holder
        // is letting go just now.
        if (opened != ERROR_SHARING_VIOLATION && opened != ERROR_ACCESS_DENIED)
          return opened == 0 ? ERROR_GEN_FAILURE : static_cast<int>(opened);
        return 0;
      }
      *state = leftLockState(handle);
      if (*state != RunLockState::kTaken) {
        ::CloseHandle(handle);
        return 0;
      }
    }
    *lock = fileOf(handle);
    *state = RunLockState::kTaken;
    ::InterlockedExchangePointer(const_cast<PVOID volatile*>(&heldRunLock), handle);
    return 0;
  }

  int unlockRun(const std::string&, FileHandle lock) override {
    // Already closed by a stop that got here first.
    if (::InterlockedCompareExchangePointer(const_cast<PVOID volatile*>(&heldRunLock), nullptr,
                                            handleOf(lock)) != handleOf(lock))
      return 0;
    return close(lock);
  }

  // What an existing file at the lock's name is, opened: kTaken for one a
  // run left. An owner that cannot be learnt (a FAT drive) is no reason to
  // refuse it.
  RunLockState leftLockState(HANDLE handle) {
    if (::GetFileType(handle) != FILE_TYPE_DISK) return RunLockState::kSpecialFile;
    bool owned = true;
    if (ownedByUser(fileOf(handle), &owned) != 0) owned = true;
    if (!owned) return RunLockState::kOtherOwner;
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle, &info)) return RunLockState::kTaken;
    if (info.nNumberOfLinks > 1) return RunLockState::kHardLink;
    if (info.nFileSizeHigh != 0 || info.nFileSizeLow != 0) return RunLockState::kHoldsData;
    return RunLockState::kTaken;
  }

  void waitForOtherRun() override { calls_.sleep(50); }

  // The lock belongs to the file object, which both handles share.
  int duplicate(FileHandle file, FileHandle* copy) override {
    HANDLE process = ::GetCurrentProcess();
    HANDLE handle = nullptr;
    if (!::DuplicateHandle(process, handleOf(file), process, &handle, 0, FALSE,
                           DUPLICATE_SAME_ACCESS))
      return lastError();
    *copy = fileOf(handle);
    return 0;
  }

  // Nothing here is kept between calls: passes side by side may call at once.
  std::uint64_t overlapFrom() const override { return kOverlapWorthwhile; }

  int visitNames(const std::string& directory, std::string_view pattern,
                 NameVisitor& visitor) override {
    WIN32_FIND_DATAW found;
    // "C:\" and "C:" (the drive's current folder) take no separator more.
    // Windows matches its pattern against short names too: each long name
    // is matched again here.
    const char last = directory.empty() ? '\\' : directory.back();
    const std::string search =
        directory + (last == '\\' || last == '/' || last == ':' ? "" : "\\") + std::string(pattern);
    HANDLE handle = ::FindFirstFileW(widePath(search).c_str(), &found);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      return error == ERROR_FILE_NOT_FOUND ? 0 : static_cast<int>(error);
    }
    DWORD error = 0;
    do {
      const std::string name = utf8Text(found.cFileName);
      if (name != "." && name != ".." && fitsPattern(name, pattern)) visitor.visit(name);
      if (!::FindNextFileW(handle, &found)) error = ::GetLastError();
    } while (error == 0);
    ::FindClose(handle);
    return error == ERROR_NO_MORE_FILES ? 0 : static_cast<int>(error);
  }

  int createExclusive(const std::string& path, FileHandle* file) override {
    // Delete sharing lets the console control handler remove the file while
    // this handle is still open, and delete access lets it remove the file
    // through the handle.
    HANDLE handle = ::CreateFileW(widePath(path).c_str(), GENERIC_WRITE | DELETE,
                                  FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return lastError();
    *file = fileOf(handle);
    return 0;
  }

  int write(FileHandle file, const void* bytes, std::size_t size, std::size_t* written) override {
    DWORD n = 0;
    if (!::WriteFile(handleOf(file), bytes, chunk(size), &n, nullptr)) return lastError();
    *written = n;
    return 0;
  }

  int sync(FileHandle file) override {
    return ::FlushFileBuffers(handleOf(file)) ? 0 : lastError();
  }

  int close(FileHandle file) override { return ::CloseHandle(handleOf(file)) ? 0 : lastError(); }

  IoError rename(const std::string& from, const std::string& to) override {
    return replaceFile(widePath(from), widePath(to), calls_, &posixRename_);
  }

  IoError awaitReplaceable(std::span<const std::string> targets, ReplaceWait& wait,
                           std::size_t* which) override {
    std::vector<std::wstring> wide;
    for (const std::string& target : targets) wide.push_back(widePath(target));
    return quorl::awaitReplaceable(wide, wait, which, calls_);
  }

  bool pauseForHeld(ReplaceWait& wait) override { return quorl::pauseForHeld(wait, calls_); }

  // NTFS keeps hard links; FAT and most shares do not. A file another
  // program holds against it is moved aside instead.
  IoError linkFile(const std::string& existing, const std::string& path) override {
    if (::CreateHardLinkW(widePath(path).c_str(), widePath(existing).c_str(), nullptr)) return 0;
    const int error = lastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_ALREADY_EXISTS ||
        error == ERROR_FILE_EXISTS || error == ERROR_PATH_NOT_FOUND || error == ERROR_DISK_FULL)
      return error;
    return {0, IoFault::kNotSupported};
  }

  // Without MOVEFILE_REPLACE_EXISTING a file at the new name stays.
  int moveAside(const std::string& from, const std::string& path) override {
    return ::MoveFileExW(widePath(from).c_str(), widePath(path).c_str(), MOVEFILE_WRITE_THROUGH)
               ? 0
               : lastError();
  }

  int remove(const std::string& path) override {
    return ::DeleteFileW(widePath(path).c_str()) ? 0 : lastError();
  }

  // What MoveFileExW refuses at once: a folder, or a read-only file.
  ReplaceObstacle obstacleToReplacing(const std::string& path) override {
    const DWORD attributes = ::GetFileAttributesW(widePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return ReplaceObstacle::kNone;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return ReplaceObstacle::kFolder;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return ReplaceObstacle::kReadOnly;
    return ReplaceObstacle::kNone;
  }

  // MOVEFILE_WRITE_THROUGH has already made the move durable; Windows has
  // no separate sync of a directory.
  int openDirectory(const std::string&, FileHandle* directory) override {
    *directory = kNoFile;
    return 0;
  }
  int syncDirectory(FileHandle) override { return 0; }

 private:
  ReplaceCalls& calls_;
  PosixRenameSupport posixRename_;
};

}  // namespace

FileSystem& platformFileSystem() {
  static WindowsFileSystem instance(systemReplaceCalls());
  return instance;
}

std::unique_ptr<FileSystem> makeWindowsFileSystem(ReplaceCalls& calls) {
  return std::make_unique<WindowsFileSystem>(calls);
}

bool isNameTaken(int error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

bool isTooManyOpenFiles(int error) { return error == ERROR_TOO_MANY_OPEN_FILES; }

bool isNameMissing(int error) { return error == ERROR_FILE_NOT_FOUND; }

void removeRunLockFromSignalHandler() noexcept {
  HANDLE lock = ::InterlockedExchangePointer(const_cast<PVOID volatile*>(&heldRunLock), nullptr);
  if (lock != nullptr) ::CloseHandle(lock);
}

void removeFileFromSignalHandler(const char* path) noexcept {
  // The console control handler runs on a thread of its own, not inside a
  // signal: it may allocate, and so a long path gets its long form.
  ::DeleteFileW(widePath(path).c_str());
}

}  // namespace quorl
