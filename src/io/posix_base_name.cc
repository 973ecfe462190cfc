// POSIX: a file name holds any byte but '/' and NUL, and none is cut, so
// every base name with a file name makes the bulletins it names.
#include "io/base_name.h"

namespace quorl {

const char* baseNameFault(const std::string&) { return nullptr; }

}  // namespace quorl
