// A fatal input/output failure: what failed, where, and with which error.
// It travels up to the driver, which alone reports it and picks the status.
#pragma once

#include <cstdint>
#include <string>

namespace quorl {

/// What was being handled: the console, or the file work of pass 1 to 3.
enum class Subject : std::uint16_t { kConsole = 0, kPass1 = 1, kPass2 = 2, kPass3 = 3 };

/// The failing call site. Caller-log operations are 01xx, bulletin
/// operations 02xx, console operations 03xx; README lists them.
enum class Operation : std::uint16_t {
  kLogEndTest = 0x0103,
  kLogClose = 0x0104,
  kBulletinCreate = 0x0201,
  kBulletinWrite = 0x0202,
  kBulletinSync = 0x0203,
  kBulletinClose = 0x0204,
  kBulletinRename = 0x0205,
  kDirectorySync = 0x0206,
  kConsoleWrite = 0x0301,
  kConsolePause = 0x0302,
};

struct IoFailure {
  Subject subject;
  Operation operation;
  int error;  ///< the platform's error code; 0 for a short write
  /// The file the sysop knows: the caller log, the bulletin's own name (not
  /// its temporary's), or its directory for a directory sync; empty for
  /// the console.
  std::string path = {};
  /// Said instead of the platform's reason where its code alone would
  /// mislead the sysop; null otherwise.
  const char* reason = nullptr;
};

}  // namespace quorl
