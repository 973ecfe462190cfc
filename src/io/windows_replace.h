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

/// How long a caller reading an old bulletin is waited for, all tries of
/// the set together, and the pause between two tries.
inline constexpr DWORD kReplaceWaitMilliseconds = 10000;
inline constexpr DWORD kReplaceRetryPause = 50;

/// Where the POSIX-semantics rename said the system or the volume does not
/// have it: the folder it said so for. A set's bulletins share one folder,
/// so the ones after the first go straight to the move, without a handle
/// opened and a call made only to be refused again.
struct PosixRenameSupport {
  bool missing = false;
  std::wstring folder;
};

/// Replaces `to` by `from`: the POSIX-semantics rename where the system
/// has it, else MoveFileExW, once, never waiting. Gives 0 or the Windows
/// error code of the move, with IoFault::kHeldOpen where someone holds
/// `to` open (a sharing violation, or access denied on a file that a
/// delete can open or meets a sharing violation at), so that the caller
/// can wait for the holder with its set whole; a folder, a read-only file
/// or a real permission denial is the code alone. The system's code
/// (access denied or a sharing violation) stays the status the sysop has
/// always seen, and the diagnostic can say who holds it instead of sending
/// the sysop to the folder's permissions.
/// With `support`, a folder the rename is known to lack it in gets the move
/// alone, and a rename that says it lacks it is remembered there.
IoError replaceFile(const std::wstring& from, const std::wstring& to, ReplaceCalls& calls,
                    PosixRenameSupport* support = nullptr);

/// Waits until each of `targets` that exists can be opened for deletion,
/// within what is left of `wait` (kReplaceWaitMilliseconds from the first
/// call, which begins it), trying again every kReplaceRetryPause while
/// another program holds one open. Gives 0, or for the first that cannot
/// (its index in *which) access denied with IoFault::kHeldOpen, as a
/// replacement of it would say, when it was still held once the wait ran
/// out, else the Windows error code at once.
IoError awaitReplaceable(std::span<const std::wstring> targets, ReplaceWait& wait,
                         std::size_t* which, ReplaceCalls& calls);

/// The pause before the set is tried again after a held rename: pauses
/// kReplaceRetryPause and gives true, or gives false at once where `wait`
/// has run out.
bool pauseForHeld(ReplaceWait& wait, ReplaceCalls& calls);

}  // namespace quorl
