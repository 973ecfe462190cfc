// One bulletin pass: the caller log, read from its first record to its end,
// turned into one finished bulletin file. The program runs it once per
// format; the fuzzer and the benchmark run this same function.
#pragma once

#include <span>
#include <string>

#include "bulletin/bulletin_file.h"
#include "bulletin/bulletin_writer.h"
#include "callerlog/caller_log.h"
#include "driver/outcome.h"

namespace quorl {

struct Pass {
  const char* extension;  ///< appended to the base name as it is
  Subject subject;        ///< names the pass in a runtime error
  const BulletinWriter& (*writer)();
};

/// The bulletins in the order they are written.
std::span<const Pass> passTable();

/// With `log` open at its first record and `out` created: writes header, a
/// line per record with a nonzero speed and footer to `out`, then closes the
/// log and commits `out` over its target. The first pass run on `log` fixes
/// the records every later one shows; a log found shorter than that later
/// is damaged. Unless it finishes, the old bulletin stays as it was.
[[nodiscard]] Outcome runPass(const Pass& pass, CallerLog& log, const std::string& logPath,
                              BulletinFile& out);

}  // namespace quorl
