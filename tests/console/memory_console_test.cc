// The in-memory console must do exactly what a PC colour text screen does,
// since every screen test is judged on it.
#include "support/memory_console.h"

#include <gtest/gtest.h>

#include "console/console_scripts.h"

namespace quorl::testing {
namespace {

class MemoryConsoleScript : public ::testing::TestWithParam<ConsoleScript> {};

TEST_P(MemoryConsoleScript, LeavesTheCellsCursorAndAttribute) {
  const ConsoleScript& script = GetParam();
  MemoryConsole console(script.startAttribute);
  script.run(console);
  EXPECT_EQ(console.cursorColumn(), script.cursorColumn);
  EXPECT_EQ(console.cursorRow(), script.cursorRow);
  EXPECT_EQ(console.attribute(), script.attribute);
  for (const CellBlock& block : script.cells) {
    for (int row = block.firstRow; row <= block.lastRow; ++row) {
      for (int column = block.firstColumn; column <= block.lastColumn; ++column) {
        SCOPED_TRACE(::testing::Message() << "column " << column << ", row " << row);
        EXPECT_EQ(console.characterAt(column, row), block.character);
        EXPECT_EQ(console.attributeAt(column, row), block.attribute);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, MemoryConsoleScript, ::testing::ValuesIn(consoleScripts()),
                         [](const auto& info) { return std::string(info.param.name); });

struct ColourCase {
  unsigned char start;
  int colour;
  unsigned char expected;
};

// New attribute = old AND 0x70, OR colour: the background stays, blink goes.
TEST(MemoryConsoleTest, SetTextColourKeepsTheBackground) {
  const ColourCase cases[] = {
      {0x07, 15, 0x0F}, {0x4E, 2, 0x42}, {0x70, 0, 0x70}, {0x1F, 9, 0x19}, {0x7F, 8, 0x78},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "start " << int{c.start} << ", colour " << c.colour);
    MemoryConsole console(c.start);
    console.setTextColour(c.colour);
    EXPECT_EQ(console.attribute(), c.expected);
    console.writeText("x");
    EXPECT_EQ(console.attributeAt(1, 1), c.expected);
  }
}

// The start attribute is the cell under the cursor with blink cleared.
TEST(MemoryConsoleTest, StartsWithoutBlink) {
  MemoryConsole console(0xCE);
  EXPECT_EQ(console.attribute(), 0x4E);
  console.setTextColour(3);
  EXPECT_EQ(console.attribute(), 0x43);
}

TEST(MemoryConsoleTest, RecordsPausesAndTheTranscript) {
  MemoryConsole console;
  console.writeText("one");
  console.pause(250);
  console.writeLineEnd();
  console.pause(3000);
  console.writeText("two");
  EXPECT_EQ(console.pauses(), (std::vector<int>{250, 3000}));
  EXPECT_EQ(console.transcript(), "one\r\ntwo");
}

// What every console shares: after a failed call nothing more is drawn
// (no write, no pause) until the failure is taken, once.
class FailsFirstWrite final : public MemoryConsole {
 protected:
  Result doWriteText(std::string_view bytes) override {
    if (failed_) return MemoryConsole::doWriteText(bytes);
    failed_ = true;
    return Failure{Failure::Step::kWrite, 32};
  }

 private:
  bool failed_ = false;
};

TEST(ConsoleFailureTest, NothingIsDrawnAfterAFailureUntilItIsTaken) {
  FailsFirstWrite console;
  console.writeText("a");
  console.writeText("b");
  console.writeLineEnd();
  console.pause(3000);
  console.finish();
  EXPECT_EQ(console.transcript(), "");
  EXPECT_TRUE(console.pauses().empty());
  EXPECT_EQ(console.finishes(), 0);
  auto failure = console.takeFailure();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->step, Console::Failure::Step::kWrite);
  EXPECT_EQ(failure->error, 32);
  EXPECT_FALSE(console.takeFailure());
  console.writeText("c");
  EXPECT_EQ(console.transcript(), "c");
  EXPECT_FALSE(console.takeFailure());
}

}  // namespace
}  // namespace quorl::testing
