// STOPAT.COM FN N C|B: stays resident and raises a stop as the sysop's key
// would, at the Nth int 21h call of function FN (hex) from then on: C puts
// Ctrl-C in the keyboard buffer, B sets the BIOS's Ctrl-Break flag
// (0040:0071, bit 7) and puts the BIOS's Ctrl-Break key (0000h) there.
// The first program that ends (int 21h 4Ch) after it ends the count: the
// stop comes in that program's run or not at all. STOPAT.COM OFF takes the
// resident copy out again, vector and memory, so that the next case runs
// without it, and ends with errorlevel 0 when the stop was raised, 3 when
// it was not.
#include <cstdint>

extern "C" {
extern unsigned char __psp[];
extern unsigned char __bss_end[];
void stopat_entry();
extern unsigned char stopat_signature[8];
extern std::uint32_t stopat_old;
extern std::uint8_t stopat_function;
extern std::uint8_t stopat_kind;
extern std::uint16_t stopat_count;
extern std::uint8_t stopat_raised;
}

// The resident part: its code and data lie below the end of the bss, which
// alone stays; CS reaches the data, whatever DS the caller has.
asm(R"(
  .bss
  .globl stopat_signature, stopat_old, stopat_function, stopat_kind, stopat_count, stopat_raised
  .globl stopat_entry
stopat_signature: .skip 8
stopat_old:       .skip 4
stopat_function:  .skip 1
stopat_kind:      .skip 1
stopat_count:     .skip 2
stopat_raised:    .skip 1
  .text
  .code16gcc
stopat_entry:
  pushfw
  cmpb $0x4C, %ah
  jne 3f
  movw $0, %cs:stopat_count
3:
  cmpb %cs:stopat_function, %ah
  jne 1f
  cmpw $0, %cs:stopat_count
  je 1f
  decw %cs:stopat_count
  jnz 1f
  movb $1, %cs:stopat_raised
  pushw %ax
  pushw %cx
  pushw %ds
  movw $0x2E03, %cx
  cmpb $'B', %cs:stopat_kind
  jne 2f
  movw $0x40, %cx
  movw %cx, %ds
  orb $0x80, 0x71
  xorw %cx, %cx
2:
  movb $0x05, %ah
  int $0x16
  popw %ds
  popw %cx
  popw %ax
1:
  popfw
  ljmpw *%cs:stopat_old
)");

namespace {

constexpr char kSignature[] = "STOPAT01";

struct Tail {
  unsigned at = 0, length = __psp[0x80];
  // The next word of the command tail, upper-cased, into `word`.
  unsigned next(char* word, unsigned room) {
    while (at < length && __psp[0x81 + at] == ' ') ++at;
    unsigned n = 0;
    while (at < length && __psp[0x81 + at] != ' ' && __psp[0x81 + at] != '\r' && n + 1 < room) {
      char ch = static_cast<char>(__psp[0x81 + at++]);
      word[n++] = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch;
    }
    word[n] = '\0';
    return n;
  }
};

bool number(const char* word, unsigned base, unsigned* value) {
  *value = 0;
  if (*word == '\0') return false;
  for (; *word != '\0'; ++word) {
    unsigned digit = *word >= '0' && *word <= '9'   ? unsigned(*word - '0')
                     : *word >= 'A' && *word <= 'F' ? unsigned(*word - 'A' + 10)
                                                    : 99;
    if (digit >= base) return false;
    *value = *value * base + digit;
  }
  return true;
}

int takeOut() {
  std::uint16_t segment, offset;
  asm volatile("int $0x21\n\tmovw %%es, %0\n\tpushw %%ds\n\tpopw %%es"
               : "=r"(segment), "=b"(offset)
               : "a"(std::uint16_t{0x3521})
               : "memory");
  if (offset != reinterpret_cast<std::uintptr_t>(&stopat_entry)) return 1;
  for (unsigned i = 0; i < 8; ++i) {
    std::uint8_t byte;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%w2), %0"
                 : "=q"(byte)
                 : "r"(segment), "b"(reinterpret_cast<std::uintptr_t>(&stopat_signature[i])));
    if (byte != kSignature[i]) return 1;
  }
  std::uint16_t oldOffset, oldSegment;
  const auto at = reinterpret_cast<std::uintptr_t>(&stopat_old);
  asm volatile("movw %w2, %%fs\n\tmovw %%fs:(%w3), %w0\n\tmovw %%fs:2(%w3), %w1"
               : "=&a"(oldOffset), "=&d"(oldSegment)
               : "r"(segment), "b"(at));
  asm volatile("pushw %%ds\n\tmovw %w1, %%ds\n\tint $0x21\n\tpopw %%ds"
               :
               : "a"(std::uint16_t{0x2521}), "r"(oldSegment), "d"(oldOffset)
               : "memory");
  std::uint8_t raised;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%w2), %0"
               : "=q"(raised)
               : "r"(segment), "b"(reinterpret_cast<std::uintptr_t>(&stopat_raised)));
  std::uint16_t ax = 0x4900;
  bool failed;
  asm volatile("movw %w2, %%es\n\tint $0x21\n\tpushw %%ds\n\tpopw %%es"
               : "+a"(ax), "=@ccc"(failed)
               : "r"(segment)
               : "memory");
  return failed ? 1 : raised != 0 ? 0 : 3;
}

}  // namespace

int main() {
  Tail tail;
  char word[8];
  tail.next(word, sizeof word);
  if (word[0] == 'O' && word[1] == 'F' && word[2] == 'F' && word[3] == '\0') return takeOut();
  unsigned function = 0, count = 0;
  if (!number(word, 16, &function) || function > 0xFF) return 2;
  tail.next(word, sizeof word);
  if (!number(word, 10, &count) || count == 0 || count > 0xFFFF) return 2;
  tail.next(word, sizeof word);
  if ((word[0] != 'C' && word[0] != 'B') || word[1] != '\0') return 2;
  for (unsigned i = 0; i < 8; ++i) stopat_signature[i] = static_cast<unsigned char>(kSignature[i]);
  stopat_function = static_cast<std::uint8_t>(function);
  stopat_count = static_cast<std::uint16_t>(count);
  stopat_kind = static_cast<std::uint8_t>(word[0]);
  std::uint16_t segment, offset;
  asm volatile("int $0x21\n\tmovw %%es, %0\n\tpushw %%ds\n\tpopw %%es"
               : "=r"(segment), "=b"(offset)
               : "a"(std::uint16_t{0x3521})
               : "memory");
  stopat_old = std::uint32_t{segment} << 16 | offset;
  asm volatile("int $0x21"
               :
               : "a"(std::uint16_t{0x2521}),
                 "d"(static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(&stopat_entry)))
               : "memory");
  // The environment is not needed resident.
  const std::uint16_t environment = static_cast<std::uint16_t>(__psp[0x2C] | __psp[0x2D] << 8);
  asm volatile("movw %w1, %%es\n\tint $0x21\n\tpushw %%ds\n\tpopw %%es"
               :
               : "a"(std::uint16_t{0x4900}), "r"(environment)
               : "memory", "cc");
  const auto paragraphs =
      static_cast<std::uint16_t>((reinterpret_cast<std::uintptr_t>(__bss_end) + 15) / 16);
  asm volatile("int $0x21" : : "a"(std::uint16_t{0x3100}), "d"(paragraphs) : "memory");
  return 1;
}
