#include <string_view>

#include "bulletin/bulletin_writer.h"
#include "bulletin/caller_line.h"
#include "quorl_version.h"

namespace quorl {
namespace {

using namespace std::string_view_literals;

// Hex escapes are split from following letters on purpose: "\xFAE" would be
// a single (too large) character, not a dot followed by "E".
constexpr std::string_view kRedDot = "\x1B[0;31m\xFA"sv;

// The name bold, bars blue, node cyan, speed grey, log times magenta, times
// cyan, location bold cyan; each colour is set again in full. Times ends in
// its own space, so its bar follows it directly.
constexpr CallerLineLayout kCallerLine = {
    .name = "\x1B[1m"sv,
    .node = "\x1B[0;34m \xBA \x1B[0;36m"sv,
    .speed = " \x1B[0;34m\xBA \x1B[0;0m"sv,
    .logOn = " \x1B[0;34m\xBA \x1B[0;35m"sv,
    .logOff = " \x1B[0;34m\xBA \x1B[0;35m"sv,
    .times = " \x1B[0;34m\xBA \x1B[0;36m"sv,
    .location = "\x1B[0;34m\xBA \x1B[1;36m"sv,
    .end = "\x1B[37m\r\n"sv,
};

// A red dot before each letter, the letter bold red.
void dottedLetters(ByteOutput& out, std::string_view letters) {
  for (char letter : letters) {
    out.put(kRedDot);
    out.put("\x1B[1m"sv);
    out.put(letter);
  }
}

class AnsiBulletinWriter final : public BulletinWriter {
 public:
  // Eight chunks of 79, 77, 76, 78, 77, 77, 77 and 40 bytes, no line end.
  // The title letters are bold red and the dots between them plain red.
  void writeHeader(ByteOutput& out) const override {
    out.put("\x1B[?7h\x1B[40m\x1B[2J\x1B[22C\x1B[0;1;31mY"sv);
    dottedLetters(out, "EST"sv);
    out.put(kRedDot);
    out.put("\x1B[s"sv);

    out.put("\x1B[1mE"sv);
    dottedLetters(out, "RDAY"sv);
    out.put("\x1B[4CC"sv);
    out.put(kRedDot);
    out.put("\x1B[1m\x1B[s"sv);

    out.put("A"sv);
    dottedLetters(out, "LLERS"sv);
    out.put("\x1B[2;19H\x1B[s"sv);

    // The credit's words are spaced by cursor moves, not spaces.
    out.put("\x1B[0;32m[\x1B[1;30mGenerated\x1B[Cby\x1B[CQUORL\x1B[Cv" QUORL_VERSION_TEXT "\xE1"sv);
    out.put("\x1B[Cby\x1B[CDastren\x1B[CVorel\x1B[0;32m\x1B[s"sv);

    out.put("]\x1B[3;1H\x1B[34m"sv);
    out.put(62, '\xCD');
    out.put("\x1B[s"sv);

    // The 80th rule character wraps the cursor to the headings' row.
    out.put(18, '\xCD');
    out.put("\x1B[8C\x1B[1;37mName\x1B[11CNode\x1B[CSpeed\x1B[3CLog-On"sv);
    out.put("\x1B[2CLog-Off\x1B[C\x1B[s"sv);

    out.put("Times\x1B[5CLocation\x1B[5;1H\x1B[0;34m"sv);
    out.put(44, '\xDF');
    out.put("\x1B[s"sv);

    // And this rule wraps it to where the first caller line starts.
    out.put(36, '\xDF');
    out.put("\x1B[0m"sv);
  }

  void writeCallerLine(ByteOutput& out, CallerRecordView record) const override {
    writeCallerLineIn<kCallerLine>(out, record);
  }

  void writeFooter(ByteOutput& out) const override {
    out.put("\x1B[34m"sv);
    out.put(80, '\xDC');
    out.put("\x01\x1B[6;1H"sv);
  }
};

}  // namespace

const BulletinWriter& ansiBulletinWriter() {
  static const AnsiBulletinWriter writer;
  return writer;
}

}  // namespace quorl
