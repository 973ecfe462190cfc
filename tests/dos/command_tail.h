// The command tail DOS leaves in the PSP, read word by word by the tests'
// DOS helpers.
#pragma once

extern "C" unsigned char __psp[];

namespace quorl::dos_test {

// The next word of the tail from `at` (the spaces before it skipped),
// copied into `word` with a 0 after it; its length, 0 when none is left.
inline unsigned nextWord(unsigned& at, char* word, unsigned room) {
  const unsigned length = __psp[0x80];
  unsigned n = 0;
  while (at < length && __psp[0x81 + at] == ' ') ++at;
  while (at < length && __psp[0x81 + at] != ' ' && __psp[0x81 + at] != '\r' && n + 1 < room)
    word[n++] = static_cast<char>(__psp[0x81 + at++]);
  word[n] = '\0';
  return n;
}

}  // namespace quorl::dos_test
