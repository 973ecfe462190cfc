// DOS: a file name is up to 8 characters and one extension, which for the
// bulletins is theirs (.ANS, .ASC, .AVT), so the base's own name may have
// none; wildcards and the characters DOS keeps for its own syntax would
// make files no command can name, and "." and ".." are folders.
#include <string>

#include "io/base_name.h"
#include "io/file_system.h"

namespace quorl {

// Plain loops and one text each, where every byte of the segment counts.
const char* baseNameFault(const std::string& base) {
  const char* name = base.c_str() + fileNameStart(base);
  if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
    return "ends in '.' or '..', a folder, not a file name";
  bool dot = false;
  for (const char* at = name; *at != '\0'; ++at) {
    if (*at == '*' || *at == '?') return "holds a wildcard ('*' or '?')";
    for (const char* unfit = ",;=+[]<>|\""; *unfit != '\0'; ++unfit)
      if (*at == *unfit)
        return "holds a character DOS file names cannot hold (, ; = + [ ] < > | \")";
    dot = dot || *at == '.';
  }
  if (dot)
    return "has an extension or ends in a dot: a DOS name has room for one only, the .ANS, .ASC "
           "or .AVT added to it";
  return nullptr;
}

}  // namespace quorl
