#include "driver/process.h"

#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/standard_error.h"
#include "driver/diagnostics.h"
#include "driver/process.h"
#include "driver/run.h"
#include "driver/runtime_error.h"
#include "quorl_version.h"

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

// What the deepest run needs, with room to spare; measured runs need less
// than 24 KiB. Below it a run could end by a bare SIGSEGV.
constexpr std::size_t kStackNeeded = 32 * 1024;

void outOfMemory() { endForLackOf(kHeapOverflow, Operation::kMemory, "quorl: out of memory\n"); }

// What comes before the console: the process made ready, and a stack too
// small for a run refused.
void prepareRun() {
  prepareProcess();
  // A failed allocation ends the run as a runtime error, not by abort().
  std::set_new_handler(outOfMemory);
  if (const std::size_t limit = stackLimit(); limit != 0 && limit < kStackNeeded) {
    char why[128];
    std::snprintf(why, sizeof why,
                  "quorl: the stack limit of %zu KiB is less than the %zu KiB a run needs\n",
                  limit / 1024, kStackNeeded / 1024);
    endForLackOf(kStackOverflow, Operation::kStackLimit, why);
  }
}

// The name and version a packaged program answers a lone --version with,
// before any console is made: a terminal keeps its screen and a script
// gets one line.
std::optional<int> answerVersionOption(int argc, char** argv) {
  if (argc != 2 || std::string_view(argv[1]) != "--version" || !takesVersionOption())
    return std::nullopt;
  const auto error = writeStandardOutputLine("quorl " QUORL_VERSION_TEXT);
  if (!error) return kStatusSuccess;
  const RuntimeError failure = consoleError({Console::Failure::Step::kWrite, *error});
  StandardError diagnostics;
  diagnostics.report(runtimeErrorDiagnostic(failure));
  diagnostics.write();
  return runtimeErrorNumber(failure);
}

int runOn(int argc, char** argv, FileSystem& fs, Console& console) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  StandardError diagnostics;
  int status = performRunThenFinish(arguments, console, fs, diagnostics);
  diagnostics.write();
  return status;
}

}  // namespace

int runProcess(int argc, char** argv, FileSystem& fs) {
  prepareRun();
  if (const auto status = answerVersionOption(argc, argv)) return *status;
  std::unique_ptr<Console> console = standardConsole();
  return runOn(argc, argv, fs, *console);
}

int runProcess(int argc, char** argv, FileSystem& fs, Console& console) {
  prepareRun();
  if (const auto status = answerVersionOption(argc, argv)) return *status;
  return runOn(argc, argv, fs, console);
}

}  // namespace quorl
