// CLOCK.COM STOP|GO: masks (STOP) or unmasks (GO) the timer's interrupt,
// IRQ 0, at the interrupt controller, so that the BIOS tick count stands
// still in between: a program run then that waits for the clock never
// ends, and one that does not wait ends as before.
#include <cstdint>

extern "C" unsigned char __psp[];

int main() {
  unsigned length = __psp[0x80], i = 0;
  while (i < length && __psp[0x81 + i] == ' ') ++i;
  const char which = i < length ? static_cast<char>(__psp[0x81 + i] & ~0x20) : '\0';
  if (which != 'S' && which != 'G') return 2;
  std::uint8_t mask;
  asm volatile("inb $0x21, %0" : "=a"(mask));
  mask = which == 'S' ? mask | 0x01 : mask & ~0x01;
  asm volatile("outb %0, $0x21" : : "a"(mask));
  return 0;
}
