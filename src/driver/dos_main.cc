// The DOS entry: DOS hands a .COM its arguments as one command tail at
// PSP:80h, a length byte and at most 126 characters, ended by CR. They are
// split at spaces and tabs, as the other builds' shells split them.
#include <string>
#include <vector>

#include "driver/dos_process.h"
#include "driver/program.h"
#include "io/file_system.h"

extern "C" unsigned char __psp[];

int main() {
  constexpr unsigned kTailRoom = 126;
  const unsigned length = __psp[0x80];
  // A full tail may be one that DOS cut: its last argument cannot be
  // trusted, so the run takes it as a wrong argument.
  quorl::noteCommandTailCut(length >= kTailRoom);
  std::vector<std::string> words{"QUORL"};
  bool inWord = false;
  for (unsigned i = 0; i < length && i < kTailRoom; ++i) {
    const char c = static_cast<char>(__psp[0x81 + i]);
    if (c == '\r') break;
    if (c == ' ' || c == '\t') {
      inWord = false;
      continue;
    }
    if (!inWord) words.emplace_back();
    words.back().push_back(c);
    inWord = true;
  }
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return quorl::runProcess(static_cast<int>(words.size()), pointers.data(),
                           quorl::platformFileSystem());
}
