// LEVEL.COM N: ends with errorlevel N (0-255), so that a batch file can
// tell a program DOS would not load from one that ran.
extern "C" unsigned char __psp[];

int main() {
  unsigned length = __psp[0x80], i = 0, level = 0;
  while (i < length && __psp[0x81 + i] == ' ') ++i;
  while (i < length && __psp[0x81 + i] >= '0' && __psp[0x81 + i] <= '9')
    level = level * 10 + (__psp[0x81 + i++] - '0');
  return static_cast<int>(level & 0xFF);
}
