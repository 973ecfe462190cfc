#include "console/usage_screen.h"
#include "quorl_version.h"

#include <string_view>

namespace quorl {
namespace {

using namespace std::string_view_literals;

// One step of the screen: a colour change (or none), text, line ends.
struct Step {
  int colour;  // -1 keeps the colour in force
  std::string_view text;
  int lineEnds;
};

// The example command line, then a bracket under each of its two arguments
// with an arrow to that argument's label.
constexpr Step kSteps[] = {
    {2, "\xFE "sv, 0},
    {15, "QUORL "sv QUORL_VERSION_TEXT, 0},
    {8, "\xE1 "sv, 0},
    {7, "by Dastren Vorel"sv, 1},
    {2, "\xFE "sv, 0},
    {15, "Incorrect Parameters"sv, 2},
    {7, "QUORL.EXE C:\\RA\\LASTCALL.BBS C:\\RA\\TXTFILES\\QUORL"sv, 1},
    {5,
     "          \\\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC4\xC4/ "
     "\\\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4/"sv,
     1},
    {15, " Path & Filename "sv, 0},
    {5, "  \x11\xC4\xD9           \xC0\xC4\x10"sv, 0},
    {15, " Path & Filename"sv, 1},
    {-1, " of LASTCALL.BBS                 of created ANS/ASC/AVT "sv, 1},
    {-1, "                                 screen WITHOUT extensions"sv, 2},
};

}  // namespace

void showUsageScreen(Console& console) {
  // Cleared in the colours the program started with.
  console.clearScreen();
  console.moveCursor(1, 5);
  for (const Step& step : kSteps) {
    if (step.colour >= 0) console.setTextColour(step.colour);
    console.writeText(step.text);
    for (int i = 0; i < step.lineEnds; ++i) console.writeLineEnd();
  }
}

}  // namespace quorl
