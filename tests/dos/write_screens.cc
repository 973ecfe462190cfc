// Writes the screens QUORL.EXE must leave in colour text memory, as the
// shared code draws them on the tests' memory console: the title picture
// and the usage screen, 4000 bytes of (character, attribute) cells each,
// then the cursor's column and row (a byte each, from 1), the form of the
// DOS tests' screen dumps.
//
//   write_screens DIRECTORY     writes TITLE.CEL and USAGE.CEL there
#include <cstdio>
#include <string>

#include "console/title_screen.h"
#include "console/usage_screen.h"
#include "support/memory_console.h"

namespace {

bool writeScreen(const std::string& path, const quorl::testing::MemoryConsole& console) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const quorl::ScreenCells& cells = console.cells();
  const unsigned char cursor[2] = {static_cast<unsigned char>(console.cursorColumn()),
                                   static_cast<unsigned char>(console.cursorRow())};
  bool ok = std::fwrite(cells.data(), 1, cells.size(), out) == cells.size() &&
            std::fwrite(cursor, 1, 2, out) == 2;
  return std::fclose(out) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_screens DIRECTORY\n");
    return 2;
  }
  const std::string directory = argv[1];
  quorl::testing::MemoryConsole title;
  quorl::showTitleScreen(title);
  quorl::testing::MemoryConsole usage;
  quorl::showUsageScreen(usage);
  if (!writeScreen(directory + "/TITLE.CEL", title) ||
      !writeScreen(directory + "/USAGE.CEL", usage)) {
    std::perror("write_screens");
    return 1;
  }
  return 0;
}
