// Putting a finished bulletin over the old one on Windows, with the system
// calls it makes behind an interface, so that tests can answer them as a
// real Windows would where Wine cannot (a permission denial, a file system
// without POSIX semantics).
#pragma once

#include <windows.h>

#include <cstddef>
#include <span>
#include <string>

#include "io/file_system.h"

namespace quorl {

/// The calls a replacement makes; each gives 0 or a Windows error code.
class ReplaceCalls {
 public:
  virtual ~ReplaceCalls() = default;
  /// Renames `from` over `to` as POSIX does: readers that share delete keep
  /// reading the old file and do not hold the rename up.
  virtual DWORD renamePosix(const std::wstring& from, const std::wstring& to) = 0;
  /// MoveFileExW, replacing `to`, written through.
  virtual DWORD move(const std::wstring& from, const std::wstring& to) = 0;
  /// GetFileAttributesW; INVALID_FILE_ATTRIBUTES when there is no such file.
  virtual DWORD attributes(const std::wstring& path) = 0;
  /// Opens `path` for deleting, sharing everything, and closes it again: a
  /// sharing violation means someone holds it open without sharing delete.
  virtual DWORD openForDelete(const std::wstring& path) = 0;
  virtual ULONGLONG milliseconds() = 0;
  virtual void sleep(DWORD milliseconds) = 0;
};

/// The real calls.
ReplaceCalls& systemReplaceCalls();

/// How long a caller reading the old bulletin is waited for, and how often
/// the move is tried again meanwhile.
inline constexpr DWORD kReplaceWaitMilliseconds = 10000;
inline constexpr DWORD kReplaceRetryPause = 50;

/// Replaces `to` by `from`: the POSIX-semantics rename where the system
/// has it, else MoveFileExW, tried again while someone holds `to` open
/// (a sharing violation, or access denied on a file that a delete cannot
/// open for sharing) for up to kReplaceWaitMilliseconds; any other failure
/// (a folder, a read-only file, a real permission denial) at once.
/// Gives 0 or the Windows error code of the last attempt, with
/// IoFault::kHeldOpen when `to` was still held then: the system's code
/// (access denied or a sharing violation) stays the status the sysop has
/// always seen, and the diagnostic can say who holds it instead of sending
/// the sysop to the folder's permissions.
IoError replaceFile(const std::wstring& from, const std::wstring& to, ReplaceCalls& calls);

/// Waits until each of `targets` that exists can be opened for deletion,
/// all within one kReplaceWaitMilliseconds, trying again every
/// kReplaceRetryPause while another program holds one open. Gives 0, or
/// for the first that cannot (its index in *which) access denied with
/// IoFault::kHeldOpen, as a replacement of it would say, when it was still
/// held at the end of the wait, else the Windows error code at once.
IoError awaitReplaceable(std::span<const std::wstring> targets, std::size_t* which,
                         ReplaceCalls& calls);

}  // namespace quorl
