#include "driver/program.h"

#include <string>
#include <vector>

#include "console/console.h"
#include "console/standard_error.h"
#include "driver/diagnostics.h"
#include "driver/process.h"
#include "driver/run.h"

namespace quorl {
namespace {

// Standard error, written only once the console has finished: the lines
// for a log that cannot be opened or is damaged end without a line end,
// and on a terminal that shows both streams the diagnostic must start a
// line of its own.
class StandardError final : public Diagnostics {
 public:
  void report(std::string_view line) override {
    if (held_.empty()) held_.assign(line).push_back('\n');
  }
  void write() {
    if (held_.empty()) return;
    writeStandardError(held_);
  }

 private:
  std::string held_;
};

}  // namespace

int runProcess(int argc, char** argv, FileSystem& fs) {
  prepareProcess();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  StandardError diagnostics;
  std::unique_ptr<Console> console = standardConsole();
  int status = runThenFinish(arguments, *console, fs, diagnostics);
  diagnostics.write();
  return status;
}

}  // namespace quorl
