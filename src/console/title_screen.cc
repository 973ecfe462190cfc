#include "console/title_screen.h"

#include <atomic>

namespace quorl {
namespace {

// Read by the console control handler's thread on Windows.
std::atomic<bool> begun = false;

}  // namespace

bool titleScreenBegun() noexcept { return begun.load(); }

void showTitleScreen(Console& console) {
  begun = true;
  console.showCells(titlePicture());
  console.moveCursor(50, 18);
  console.pause(3000);
}

}  // namespace quorl
