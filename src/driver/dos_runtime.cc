// What QUORL.COM needs besides its own code, with no C library and no libgcc
// for real mode: the entry and the C++ start (the stack, bss, static
// constructors), the memory functions GCC calls by itself, the 64-bit
// division helpers, the C++ ABI stubs, the small heap std::string draws on,
// and snprintf.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

#include "driver/dos_runtime.h"
#include "io/dos_calls.h"

extern "C" {
extern unsigned char __psp[], __bss_start[], __bss_end[], __heap_start[], __heap_end[];
extern unsigned char __stack_top[];
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
[[noreturn]] void quorl_start();
}
int main();

// DOS enters a .COM at 0100h with SP near the end of what it gave the
// program. The stack moves to the place the linker reserved for it once
// the segment is known to be there; 32-bit code addresses it through ESP,
// whose upper half must be zero.
asm(R"(
  .section .text.start,"ax"
  .code16gcc
  .globl _start
_start:
  cld
  movzwl %sp, %esp
  calll quorl_start
  .text
)");

namespace quorl {
namespace {

// What happens at the end of a run that cannot go on; set by the process.
void (*abandonHook)() = nullptr;

std::uint16_t segmentOfProgram() {
  std::uint16_t cs;
  asm("movw %%cs, %0" : "=r"(cs));
  return cs;
}

}  // namespace

void dosExit(int status) {
  asm volatile("int $0x21" : : "a"(static_cast<std::uint16_t>(0x4C00 | (status & 0xFF))));
  __builtin_unreachable();
}

void writeToHandle(std::uint16_t handle, const char* text, std::size_t size) {
  while (size > 0) {
    std::uint16_t chunk = size > 0x8000 ? 0x8000 : static_cast<std::uint16_t>(size);
    std::uint16_t written = 0;
    if (dos::write(handle, text, chunk, &written) != 0 || written == 0) return;
    text += written;
    size -= written;
  }
}

void setAbandonHook(void (*hook)()) { abandonHook = hook; }

void abandonRun(const char* diagnostic, int status) {
  if (abandonHook != nullptr) abandonHook();
  std::size_t n = 0;
  while (diagnostic[n] != '\0') ++n;
  writeToHandle(2, diagnostic, n);
  writeToHandle(2, "\r\n", 2);
  dosExit(status);
}

std::size_t memoryNeeded() { return reinterpret_cast<std::uintptr_t>(__stack_top); }

}  // namespace quorl

using quorl::abandonRun;

extern "C" [[noreturn]] void quorl_start() {
  // PSP:02h holds the segment just past the memory DOS gave the program.
  const std::uint16_t top = static_cast<std::uint16_t>(quorl::pspWord(2));
  const std::uint32_t given = (std::uint32_t{top} - quorl::segmentOfProgram()) * 16;
  if (given < quorl::memoryNeeded()) {
    quorl::writeToHandle(2, "quorl: not enough memory\r\n", 26);
    quorl::dosExit(quorl::kDosInsufficientMemory);
  }
  asm volatile("movl %0, %%esp" : : "r"(reinterpret_cast<std::uintptr_t>(__stack_top)) : "memory");
  for (unsigned char* p = __bss_start; p != __bss_end; ++p) *p = 0;
  for (void (**ctor)() = __init_array_start; ctor != __init_array_end; ++ctor) (*ctor)();
  quorl::dosExit(main());
}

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
  if (d == 0) asm volatile("int $0");  // a divide error, as the processor's own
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

// ---- the heap: best fit over the linker's heap section -------------------------
//
// Each block starts with its size (header included, a multiple of 4); bit 0
// marks it in use. Free neighbours are joined as the search passes them.

namespace {

using Header = std::uint32_t;

Header* heapBlock(unsigned char* at) { return reinterpret_cast<Header*>(at); }

bool heapReady = false;

void* heapAllocate(std::size_t size) {
  unsigned char* const end = __heap_end;
  if (!heapReady) {
    *heapBlock(__heap_start) = static_cast<Header>(end - __heap_start) & ~Header{3};
    heapReady = true;
  }
  const Header want = static_cast<Header>((size + sizeof(Header) + 3) & ~std::size_t{3});
  // The smallest free block that fits, so that the few large ones (the
  // blocks, the bulletin's first bytes) keep their room.
  unsigned char* best = nullptr;
  for (unsigned char* at = __heap_start; at < end;) {
    Header& block = *heapBlock(at);
    if ((block & 1) == 0) {
      // Join the free blocks that follow.
      while (at + block < end && (*heapBlock(at + block) & 1) == 0) block += *heapBlock(at + block);
      if (block >= want && (best == nullptr || block < *heapBlock(best))) best = at;
    }
    at += block & ~Header{1};
  }
  if (best == nullptr) return nullptr;
  Header& block = *heapBlock(best);
  if (block - want >= 16) {
    *heapBlock(best + want) = block - want;
    block = want;
  }
  block |= 1;
  return best + sizeof(Header);
}

void heapFree(void* pointer) {
  if (pointer == nullptr) return;
  *heapBlock(static_cast<unsigned char*>(pointer) - sizeof(Header)) &= ~Header{1};
}

[[noreturn]] void outOfMemory() {
  abandonRun("quorl: not enough memory", quorl::kDosInsufficientMemory);
}

}  // namespace

std::new_handler newHandler = nullptr;

void* operator new(std::size_t size) {
  void* p = heapAllocate(size);
  if (p == nullptr && newHandler != nullptr) newHandler();
  if (p == nullptr) outOfMemory();
  return p;
}

namespace std {
new_handler set_new_handler(new_handler handler) noexcept {
  new_handler old = newHandler;
  newHandler = handler;
  return old;
}
}  // namespace std
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { heapFree(p); }
void operator delete(void* p, std::size_t) noexcept { heapFree(p); }
void operator delete[](void* p) noexcept { heapFree(p); }
void operator delete[](void* p, std::size_t) noexcept { heapFree(p); }

// ---- the C++ ABI and the C++ library's failure calls ------------------------------

extern "C" void __cxa_pure_virtual() {
  abandonRun("quorl: internal error (pure virtual call)", 255);
}
// Static destructors would run at exit; DOS frees everything when the
// program ends.
extern "C" int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }
void* __dso_handle = nullptr;

namespace std {
// Without exceptions, the C++ library's failures end the run here.
void __throw_bad_alloc() { outOfMemory(); }
void __throw_length_error(const char*) { outOfMemory(); }
void __throw_logic_error(const char*) { abandonRun("quorl: internal error (logic error)", 255); }
void __throw_out_of_range_fmt(const char*, ...) {
  abandonRun("quorl: internal error (out of range)", 255);
}
void __throw_bad_array_new_length() { outOfMemory(); }
void __throw_bad_function_call() { abandonRun("quorl: internal error (empty function)", 255); }
void __throw_bad_optional_access() { abandonRun("quorl: internal error (empty optional)", 255); }

}  // namespace std

// ---- snprintf, for the runtime-error line ------------------------------------

extern "C" {
// %d %u %x %X %s %c with a '0' flag and a width: what the program's
// formats use.
int vsnprintf(char* out, std::size_t room, const char* format, va_list arguments) {
  std::size_t n = 0;
  auto put = [&](char c) {
    if (n + 1 < room) out[n] = c;
    ++n;
  };
  for (const char* f = format; *f != '\0'; ++f) {
    if (*f != '%') {
      put(*f);
      continue;
    }
    ++f;
    char fill = ' ';
    if (*f == '0') fill = '0', ++f;
    int width = 0;
    while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
    char digits[12];
    int count = 0;
    bool negative = false;
    switch (*f) {
      case 'd':
      case 'u':
      case 'x':
      case 'X': {
        std::uint32_t value;
        if (*f == 'd') {
          int v = va_arg(arguments, int);
          negative = v < 0;
          value = negative ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
        } else {
          value = va_arg(arguments, unsigned);
        }
        const unsigned base = (*f == 'x' || *f == 'X') ? 16 : 10;
        const char* glyphs = *f == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
        do {
          digits[count++] = glyphs[value % base];
          value /= base;
        } while (value != 0);
        if (negative) width--;
        if (negative && fill == '0') put('-');
        for (int i = count; i < width; ++i) put(fill);
        if (negative && fill != '0') put('-');
        while (count > 0) put(digits[--count]);
        break;
      }
      case 's': {
        const char* s = va_arg(arguments, const char*);
        int length = static_cast<int>(strlen(s));
        for (int i = length; i < width; ++i) put(' ');
        while (*s != '\0') put(*s++);
        break;
      }
      case 'c': put(static_cast<char>(va_arg(arguments, int))); break;
      case '%': put('%'); break;
      default: abandonRun("quorl: internal error (format)", 255);
    }
  }
  if (room > 0) out[n < room ? n : room - 1] = '\0';
  return static_cast<int>(n);
}

int snprintf(char* out, std::size_t room, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int n = vsnprintf(out, room, format, arguments);
  va_end(arguments);
  return n;
}
}
