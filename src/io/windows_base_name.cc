// Windows cuts the dots and spaces at the end of a name, so "YESTERDY."
// would give "YESTERDY..ANS" and "YESTERDY " "YESTERDY .ANS"; "." and ".."
// are folders, and "TEXT\." would give the hidden "..ANS".
#include <string>

#include "io/base_name.h"
#include "io/file_system.h"

namespace quorl {

const char* baseNameFault(const std::string& base) {
  const std::string name = base.substr(fileNameStart(base));
  if (name == ".") return "ends in '.', a folder, not a file name";
  if (name == "..") return "ends in '..', a folder, not a file name";
  if (name.empty()) return nullptr;
  if (name.back() == '.') return "ends in a dot, which Windows cuts from a file name";
  if (name.back() == ' ') return "ends in a space, which Windows cuts from a file name";
  return nullptr;
}

}  // namespace quorl
