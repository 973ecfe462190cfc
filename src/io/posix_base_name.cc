// POSIX: a file name holds any byte but '/' and NUL, and none is cut, so
// every base name with a file name makes the bulletins it names, except
// "." and "..", which are folders: "text/." would give the hidden
// "text/..ANS".
#include "io/base_name.h"
#include "io/file_system.h"

namespace quorl {

const char* baseNameFault(const std::string& base) {
  const std::string_view name = std::string_view(base).substr(fileNameStart(base));
  if (name == ".") return "ends in '.', a folder, not a file name";
  if (name == "..") return "ends in '..', a folder, not a file name";
  return nullptr;
}

}  // namespace quorl
