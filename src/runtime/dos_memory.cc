// The memory functions and 64-bit division GCC calls by itself, as libc
// and libgcc would give them elsewhere.
#include <cstddef>
#include <cstdint>

#include "runtime/dos_runtime.h"

// ---- the memory functions, with the 386's string instructions ---------------

extern "C" void* memcpy(void* to, const void* from, std::size_t count) {
  std::uint32_t di = reinterpret_cast<std::uintptr_t>(to);
  std::uint32_t si = reinterpret_cast<std::uintptr_t>(from);
  std::uint32_t words = count >> 2, rest = count & 3;
  asm volatile("rep movsl\n\tmovl %[rest], %%ecx\n\trep movsb"
               : "+D"(di), "+S"(si), "+c"(words)
               : [rest] "r"(rest)
               : "memory");
  return to;
}

extern "C" void* memset(void* to, int byte, std::size_t count) {
  std::uint32_t di = reinterpret_cast<std::uintptr_t>(to);
  std::uint32_t value = static_cast<unsigned char>(byte) * 0x01010101u;
  std::uint32_t words = count >> 2, rest = count & 3;
  asm volatile("rep stosl\n\tmovl %[rest], %%ecx\n\trep stosb"
               : "+D"(di), "+c"(words)
               : "a"(value), [rest] "r"(rest)
               : "memory");
  return to;
}

extern "C" void* memmove(void* to, const void* from, std::size_t count) {
  unsigned char* d = static_cast<unsigned char*>(to);
  const unsigned char* s = static_cast<const unsigned char*>(from);
  if (d <= s || d >= s + count) return memcpy(to, from, count);
  d += count;
  s += count;
  while (count--) *--d = *--s;
  return to;
}

extern "C" int memcmp(const void* a, const void* b, std::size_t count) {
  const unsigned char* x = static_cast<const unsigned char*>(a);
  const unsigned char* y = static_cast<const unsigned char*>(b);
  for (; count != 0; --count, ++x, ++y)
    if (*x != *y) return *x < *y ? -1 : 1;
  return 0;
}

extern "C" std::size_t strlen(const char* s) {
  std::size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

extern "C" void* memchr(const void* s, int c, std::size_t count) {
  const unsigned char* p = static_cast<const unsigned char*>(s);
  for (; count != 0; --count, ++p)
    if (*p == static_cast<unsigned char>(c)) return const_cast<unsigned char*>(p);
  return nullptr;
}

// ---- libgcc's 64-bit division -------------------------------------------------

extern "C" std::uint64_t __udivmoddi4(std::uint64_t n, std::uint64_t d, std::uint64_t* remainder) {
  if (d == 0)
    quorl::failInternally(quorl::kDivisionByZeroError,
                          "quorl: internal error (division by zero)\r\n");
  std::uint64_t q = 0;
  if ((d >> 32) == 0) {
    // Two of the 386's 64-by-32 divisions: the high half, then the rest.
    std::uint32_t divisor = static_cast<std::uint32_t>(d);
    std::uint32_t high = static_cast<std::uint32_t>(n >> 32);
    std::uint32_t qHigh = high / divisor;
    std::uint32_t r = high % divisor;
    std::uint32_t qLow, low = static_cast<std::uint32_t>(n);
    asm("divl %[d]" : "=a"(qLow), "=d"(r) : "a"(low), "d"(r), [d] "rm"(divisor));
    q = (std::uint64_t{qHigh} << 32) | qLow;
    if (remainder != nullptr) *remainder = r;
    return q;
  }
  std::uint64_t r = 0;
  for (int bit = 63; bit >= 0; --bit) {
    r = (r << 1) | ((n >> bit) & 1);
    if (r >= d) {
      r -= d;
      q |= std::uint64_t{1} << bit;
    }
  }
  if (remainder != nullptr) *remainder = r;
  return q;
}

extern "C" std::uint64_t __udivdi3(std::uint64_t n, std::uint64_t d) {
  return __udivmoddi4(n, d, nullptr);
}

extern "C" std::uint64_t __umoddi3(std::uint64_t n, std::uint64_t d) {
  std::uint64_t r;
  __udivmoddi4(n, d, &r);
  return r;
}

namespace {
std::uint64_t magnitude(std::int64_t n) {
  return n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
}
}  // namespace

extern "C" std::int64_t __divdi3(std::int64_t n, std::int64_t d) {
  std::uint64_t q = __udivmoddi4(magnitude(n), magnitude(d), nullptr);
  return (n < 0) != (d < 0) ? -static_cast<std::int64_t>(q) : static_cast<std::int64_t>(q);
}

extern "C" std::int64_t __moddi3(std::int64_t n, std::int64_t d) {
  std::uint64_t r;
  __udivmoddi4(magnitude(n), magnitude(d), &r);
  return n < 0 ? -static_cast<std::int64_t>(r) : static_cast<std::int64_t>(r);
}
