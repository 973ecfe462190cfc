// The names of the files the program makes beside a bulletin for a moment:
// its temporary files and the lock of a run. The form is the platform's:
// this one is for file systems with long names (Linux, Windows); one of 8.3
// names, with no leading dot, needs a form of its own in place of
// temporary_name.cc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorl {

/// The unique part of a temporary name: this many characters from these.
inline constexpr std::size_t kUniqueLength = 12;
inline constexpr std::string_view kUniqueCharacters = "abcdefghijklmnopqrstuvwxyz0123456789";

/// A seed for the unique parts of one bulletin's temporary names: the
/// kernel's random bytes on Linux (posix_temporary_seed.cc), the system's
/// random device on Windows (windows_temporary_seed.cc); on DOS, which has
/// none, the BIOS tick count and the segment the program was loaded at.
std::uint64_t temporarySeed();

/// What a temporary name holds: a new bulletin being made, or the old one
/// kept while the new one takes its name.
enum class TemporaryKind { kNew, kOld };

/// The name of a temporary file for the bulletin `target` (a file name,
/// without its directory) with the unique part `unique`: hidden, and marked
/// as the program's own, ".YESTERDAY.ANS.quorl-new-k3j9x0a8b2c1" (an old
/// one's "quorl-old-"). A long target is cut so that the whole stays
/// within 255 bytes.
std::string temporaryName(std::string_view target, std::string_view unique,
                          TemporaryKind kind = TemporaryKind::kNew);

/// What every name temporaryName gives for `target` fits (see fitsPattern
/// in io/file_system.h): '?' for each character of the unique part.
inline std::string temporaryPattern(std::string_view target,
                                    TemporaryKind kind = TemporaryKind::kNew) {
  return temporaryName(target, std::string(kUniqueLength, '?'), kind);
}

/// Whether `name` is a temporary name for `target` with a well-formed
/// unique part: exactly what temporaryName makes, nothing near it.
bool isTemporaryName(std::string_view name, std::string_view target,
                     TemporaryKind kind = TemporaryKind::kNew);

/// The name of the lock that runs on the base name `base` (a file name,
/// without its directory) take in turn: ".YESTERDAY.quorl-lock".
std::string runLockName(std::string_view base);

}  // namespace quorl
