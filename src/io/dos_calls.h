// The int 21h calls of QUORL.EXE, built with g++ -m16: every pointer is a
// 32-bit near pointer into the data segment (DS = ES = SS), and DOS takes
// its low half. Each call gives 0 or the DOS error number from AX
// when DOS sets the carry flag (2 file not found, 3 path not found, 5
// access denied, ...).
#pragma once

#include <cstdint>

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

/// ah=3Dh: opens an existing file; mode 0 reads.
inline int open(const char* path, std::uint8_t mode, std::uint16_t* handle) {
  std::uint16_t ax = static_cast<std::uint16_t>(0x3D00 | mode);
  bool failed;
  asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "d"(path) : "memory");
  if (failed) return ax;
  *handle = ax;
  return 0;
}

/// ah=5Bh: creates a new file; fails with 80 (file exists) if the name is
/// taken, so it never follows or replaces anything.
inline int createNew(const char* path, std::uint16_t* handle) {
  std::uint16_t ax = 0x5B00;
  bool failed;
  asm volatile("int $0x21"
               : "+a"(ax), "=@ccc"(failed)
               : "d"(path), "c"(std::uint16_t{0})
               : "memory");
  if (failed) return ax;
  *handle = ax;
  return 0;
}

/// ah=45h: a second handle on the same open file.
inline int duplicate(std::uint16_t handle, std::uint16_t* copy) {
  std::uint16_t ax = 0x4500;
  bool failed;
  asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "b"(handle) : "memory");
  if (failed) return ax;
  *copy = ax;
  return 0;
}

/// ah=3Fh.
inline int read(std::uint16_t handle, void* buffer, std::uint16_t size, std::uint16_t* got) {
  std::uint16_t ax = 0x3F00;
  bool failed;
  asm volatile("int $0x21"
               : "+a"(ax), "=@ccc"(failed)
               : "b"(handle), "c"(size), "d"(buffer)
               : "memory");
  if (failed) return ax;
  *got = ax;
  return 0;
}

/// ah=40h. A count of 0 would cut the file at its position: never asked.
inline int write(std::uint16_t handle, const void* bytes, std::uint16_t size,
                 std::uint16_t* written) {
  std::uint16_t ax = 0x4000;
  bool failed;
  asm volatile("int $0x21"
               : "+a"(ax), "=@ccc"(failed)
               : "b"(handle), "c"(size), "d"(bytes)
               : "memory");
  if (failed) return ax;
  *written = ax;
  return 0;
}

/// ah=3Eh.
inline int close(std::uint16_t handle) {
  std::uint16_t ax = 0x3E00;
  bool failed;
  asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "b"(handle) : "memory");
  return failed ? ax : 0;
}

/// ah=68h (DOS 3.3): writes the file's buffers and its directory entry.
inline int commit(std::uint16_t handle) {
  std::uint16_t ax = 0x6800;
  bool failed;
  asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "b"(handle) : "memory");
  return failed ? ax : 0;
}

/// ah=42h: whence 0 start, 1 current, 2 end; gives the new position.
inline int seek(std::uint16_t handle, std::uint8_t whence, std::uint32_t offset,
                std::uint32_t* position) {
  std::uint16_t ax = static_cast<std::uint16_t>(0x4200 | whence);
  std::uint16_t dx = static_cast<std::uint16_t>(offset);
  bool failed;
  asm volatile("int $0x21"
               : "+a"(ax), "+d"(dx), "=@ccc"(failed)
               : "b"(handle), "c"(static_cast<std::uint16_t>(offset >> 16))
               : "memory");
  if (failed) return ax;
  *position = (std::uint32_t{dx} << 16) | ax;
  return 0;
}

/// ah=56h: DS:DX the old name, ES:DI the new one, which must not exist.
inline int rename(const char* from, const char* to) {
  std::uint16_t ax = 0x5600;
  bool failed;
  asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "d"(from), "D"(to) : "memory");
  return failed ? ax : 0;
}

/// ax=4300h: a file's attributes (1 read-only, 0x10 a directory ...).
inline int attributes(const char* path, std::uint16_t* attributes) {
  std::uint16_t ax = 0x4300, cx = 0;
  bool failed;
  asm volatile("int $0x21" : "+a"(ax), "+c"(cx), "=@ccc"(failed) : "d"(path) : "memory");
  if (failed) return ax;
  *attributes = cx;
  return 0;
}

/// ah=41h.
inline int remove(const char* path) {
  std::uint16_t ax = 0x4100;
  bool failed;
  asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "d"(path) : "memory");
  return failed ? ax : 0;
}

/// ax=4400h: the device information word; bit 7 set for a device, bits 0
/// and 1 for the console's input and output.
inline int deviceInfo(std::uint16_t handle, std::uint16_t* info) {
  std::uint16_t ax = 0x4400;
  std::uint16_t dx = 0;
  bool failed;
  asm volatile("int $0x21" : "+a"(ax), "+d"(dx), "=@ccc"(failed) : "b"(handle) : "memory");
  if (failed) return ax;
  *info = dx;
  return 0;
}

/// ah=5Ch al=0: locks `length` bytes at `offset` (with SHARE loaded).
inline int lock(std::uint16_t handle, std::uint32_t offset, std::uint32_t length) {
  std::uint16_t ax = 0x5C00;
  bool failed;
  asm volatile("int $0x21"
               : "+a"(ax), "=@ccc"(failed)
               : "b"(handle), "c"(static_cast<std::uint16_t>(offset >> 16)),
                 "d"(static_cast<std::uint16_t>(offset)),
                 "S"(static_cast<std::uint16_t>(length >> 16)),
                 "D"(static_cast<std::uint16_t>(length))
               : "memory");
  return failed ? ax : 0;
}

/// ah=60h: the full name DOS knows a path by (drive, root, upper case), in
/// a buffer of 128 bytes.
inline int trueName(const char* path, char* full) {
  std::uint16_t ax = 0x6000;
  bool failed;
  asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "S"(path), "D"(full) : "memory");
  return failed ? ax : 0;
}

/// ah=1Ah: where find first and find next put what they find.
inline void setTransferArea(void* area) {
  asm volatile("int $0x21" : : "a"(std::uint16_t{0x1A00}), "d"(area) : "memory");
}

/// ah=4Eh: the first name matching `pattern` with at most `attributes`.
inline int findFirst(const char* pattern, std::uint16_t attributes) {
  std::uint16_t ax = 0x4E00;
  bool failed;
  asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "d"(pattern), "c"(attributes) : "memory");
  return failed ? ax : 0;
}

/// ah=4Fh: the next one.
inline int findNext() {
  std::uint16_t ax = 0x4F00;
  bool failed;
  asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : : "memory");
  return failed ? ax : 0;
}

/// ah=59h: the extended error of the last failed call, for one that failed
/// through the critical-error handler (83).
inline int extendedError() {
  std::uint16_t ax = 0x5900;
  asm volatile("pushw %%ds\n\tint $0x21\n\tpopw %%ds"
               : "+a"(ax)
               : "b"(std::uint16_t{0})
               : "ecx", "edx", "esi", "edi", "memory");
  return ax;
}

/// ah=62h: the segment of the program's own PSP, where DOS loaded it.
inline std::uint16_t pspSegment() {
  std::uint16_t bx;
  asm volatile("int $0x21" : "=b"(bx) : "a"(std::uint16_t{0x6200}) : "memory");
  return bx;
}

/// The BIOS tick count at 0040:006C: 18.2 a second since midnight, read
/// through FS, which DOS itself does not use.
inline std::uint32_t biosTicks() {
  std::uint32_t value;
  asm volatile(
      "mov %w[segment], %%fs\n\t"
      "movl %%fs:(%[offset]), %[value]"
      : [value] "=r"(value)
      : [segment] "r"(std::uint16_t{0x0040}), [offset] "r"(std::uint32_t{0x006C})
      : "memory");
  return value;
}

/// Ticks from `start` to `now`, across midnight too (0x1800B0 a day).
inline std::uint32_t ticksSince(std::uint32_t start, std::uint32_t now) {
  return now >= start ? now - start : now + 0x1800B0 - start;
}

/// Waits for the next timer interrupt without spinning.
inline void idle() { asm volatile("sti\n\thlt" ::: "memory"); }

}  // namespace quorl::dos
