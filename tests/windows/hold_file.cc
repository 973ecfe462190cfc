// Holds a file open as a board node showing a bulletin may: reading, and
// sharing reads and writes but not its deletion, so that it cannot be
// replaced, until standard input ends; with --share-delete sharing its
// deletion too, as a reader that lets it be renamed over does.
//   hold_file [--share-delete] PATH
// Says "held" on standard output once the file is open.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  if (argc == 3 && std::strcmp(argv[1], "--share-delete") == 0) {
    share |= FILE_SHARE_DELETE;
    ++argv;
    --argc;
  }
  if (argc != 2) return 2;
  HANDLE file = ::CreateFileA(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "hold_file: cannot open %s: error %lu\n", argv[1], ::GetLastError());
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  char byte;
  while (std::fread(&byte, 1, 1, stdin) == 1) {
  }
  ::CloseHandle(file);
  return 0;
}
