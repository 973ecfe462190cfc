// Whether a base name is one the platform's files can be named after: a
// name it would change or refuse gives bulletins that are not where the
// sysop asked, or none. One file per platform says it, each a pure function
// of the name, so that every platform's rules can be tested on any host.
#pragma once

#include <string>

namespace quorl {

/// What is wrong with `base`, the bulletins' path without their extension,
/// for this platform's file names, in words that follow "base name BASE";
/// null when nothing is. The path is taken to end in a file name.
const char* baseNameFault(const std::string& base);

}  // namespace quorl
