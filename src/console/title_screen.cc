#include "console/title_screen.h"

namespace quorl {

void showTitleScreen(Console& console) {
  console.showCells(titlePicture());
  console.moveCursor(50, 18);
  console.pause(3000);
}

}  // namespace quorl
