/*
 * Supplies both sides of the viewer tests' comparisons: what the built quorl-view prints, and the
 * same bulletin decoded in this process and written as UTF-8 rows. The bulletins come from a
 * single quorl run, started by the first SampleBulletins::get().
 */
#include "viewer/viewer_support.h"

#include <memory>
#include <stdexcept>

#include "support/cp437_glyphs.h"
#include "support/program_run.h"

namespace quorl::testing {

const SampleBulletins& SampleBulletins::get() {
  // Built on first use and kept until the process exits; if the constructor throws, the next call
  // tries again.
  static const SampleBulletins sample;
  return sample;
}

SampleBulletins::SampleBulletins() {
  ChildOutcome made = runChild(QUORL_BINARY, {QUORL_SAMPLE_LOG, dir_.file("YESTERDAY")});
  if (made.status != 0) throw std::runtime_error("quorl did not make the sample bulletins");
}

ViewRun runViewer(const std::vector<std::string>& arguments) {
  ChildSetup setup;
  setup.captureStandardError = true;
  ChildOutcome outcome = runChild(QUORL_VIEW_BINARY, arguments, setup);
  return ViewRun{std::move(outcome.out), std::move(outcome.err), outcome.status};
}

ScreenFormat formatOf(const std::string& path) {
  // The path needs at least four characters, or substr throws; case matters, so ".ans" counts as
  // text.
  std::string extension = path.substr(path.size() - 4);
  if (extension == ".ANS") return ScreenFormat::kAnsi;
  if (extension == ".AVT") return ScreenFormat::kAvatar;
  return ScreenFormat::kText;
}

CellGrid decodedGrid(const std::string& path) {
  std::unique_ptr<ScreenDecoder> decoder = makeScreenDecoder(formatOf(path));
  decoder->feed(readFile(path));
  decoder->finish();
  return decoder->screen().grid;
}

std::string gridText(const CellGrid& grid) {
  std::vector<std::string> rows;
  std::size_t shown = 0;
  for (int row = 1; row <= grid.rows(); ++row) {
    std::string text = grid.rowText(row);
    for (char& c : text)
      if (c == '\0') c = ' ';  // a blank on a PC screen
    // On an all-blank row npos + 1 wraps to 0, so the whole row is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    bool coloured = false;
    for (int column = 1; column <= CellGrid::kColumns; ++column)
      coloured = coloured || grid.at(row, column).attribute != 0x07;
    rows.push_back(cp437ToUtf8(text));
    // A blank row in colour counts too.
    if (!text.empty() || coloured) shown = rows.size();
  }
  std::string out;
  for (std::size_t i = 0; i < shown; ++i) out += rows[i] + "\n";
  return out;
}

}  // namespace quorl::testing
