// The screen shown instead of any work when the arguments are wrong.
#pragma once

#include "console/console.h"

namespace quorl {

void showUsageScreen(Console& console);

}  // namespace quorl
