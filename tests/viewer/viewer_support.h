// What the viewer tests share: the sample's bulletins made by the built
// quorl, a run of the built quorl-view, and the grid a bulletin should give,
// decoded here and written out with the tests' own glyph table.
#pragma once

#include <string>
#include <vector>

#include "screen/screen_decoder.h"
#include "support/scoped_temp_dir.h"

namespace quorl::testing {

/// The three bulletins quorl writes from the bundled sample log, made once.
class SampleBulletins {
 public:
  static const SampleBulletins& get();
  /// ".ANS", ".AVT" or ".ASC".
  std::string path(const std::string& extension) const {
    return dir_.file("YESTERDAY" + extension);
  }

 private:
  SampleBulletins();
  ScopedTempDir dir_;
};

struct ViewRun {
  std::string out;
  std::string err;
  int status = -1;
};

/// Runs the built quorl-view with standard output to a pipe.
ViewRun runViewer(const std::vector<std::string>& arguments);

/// The grid a file draws, in the format its extension names.
CellGrid decodedGrid(const std::string& path);
ScreenFormat formatOf(const std::string& path);

/// Rows 1 to the last one holding anything, each row's glyphs (by the tests'
/// table) without trailing blanks, each ended by LF.
std::string gridText(const CellGrid& grid);

}  // namespace quorl::testing
