// A stand-in for src/io/dos_calls.h on the host: the same int 21h calls,
// answered by a small DOS of files in memory that records every call in
// order, so that the DOS file system's own code runs in a host unit test.
// Paths are kept as they are given; DOS's error numbers are its own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quorl::dos {

inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kInvalidFunction = 1;
inline constexpr int kLockViolation = 33;
inline constexpr int kFileExists = 80;
inline constexpr int kFailOnCriticalError = 83;

int open(const char* path, std::uint8_t mode, std::uint16_t* handle);
int createNew(const char* path, std::uint16_t* handle);
int duplicate(std::uint16_t handle, std::uint16_t* copy);
int read(std::uint16_t handle, void* buffer, std::uint16_t size, std::uint16_t* got);
int write(std::uint16_t handle, const void* bytes, std::uint16_t size, std::uint16_t* written);
int close(std::uint16_t handle);
int commit(std::uint16_t handle);
int seek(std::uint16_t handle, std::uint8_t whence, std::uint32_t offset, std::uint32_t* position);
int rename(const char* from, const char* to);
int attributes(const char* path, std::uint16_t* attributes);
int remove(const char* path);
int deviceInfo(std::uint16_t handle, std::uint16_t* info);
int lock(std::uint16_t handle, std::uint32_t offset, std::uint32_t length);
int trueName(const char* path, char* full);
void setTransferArea(void* area);
int findFirst(const char* pattern, std::uint16_t attributes);
int findNext();
int extendedError();
std::uint16_t pspSegment();
std::uint32_t biosTicks();
inline std::uint32_t ticksSince(std::uint32_t start, std::uint32_t now) {
  return now >= start ? now - start : now + 0x1800B0 - start;
}
void idle();

namespace standin {

struct File {
  std::string bytes;
  std::uint16_t attributes = 0;  // 1 read-only
};

/// The disk, by path as given.
std::map<std::string, File>& files();
/// Each call, in order, as "name argument...": "commit 5",
/// "remove C:\BBS\OUT.ANS", "rename C:\BBS\QAB12345.AN$ C:\BBS\OUT.ANS".
std::vector<std::string>& calls();
/// Called after each call is recorded, with its record.
std::function<void(const std::string&)>& afterCall();
/// An empty disk, no calls, no open files, no hook.
void reset();

}  // namespace standin
}  // namespace quorl::dos
