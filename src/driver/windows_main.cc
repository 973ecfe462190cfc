// The Windows entry: the arguments come as UTF-16, so a path in any script
// works; the program takes them as UTF-8.
#include <string>
#include <vector>

#include "driver/process.h"
#include "io/file_system.h"
#include "io/windows_path.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(quorl::utf8Text(argv[i]));
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  return quorl::runProcess(argc, pointers.data(), quorl::platformFileSystem());
}
