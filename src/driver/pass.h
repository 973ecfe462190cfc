// One bulletin pass: the caller log, read from its first record to its end,
// turned into one finished bulletin file. The program runs it once per
// format; the fuzzer and the benchmark run this same function.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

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

/// How many bulletins a run writes.
inline constexpr std::size_t kPassCount = 3;
/// The bulletins in the order they are written.
std::span<const Pass> passTable();

/// With `log` open at its first record and `out` created: writes header, a
/// line per record with a nonzero speed and footer to `out`, then closes the
/// log and finishes `out` (BulletinFile::finish), which is then ready to be
/// sealed and put in place. The first pass run on `log` fixes the file and
/// the records every later one shows; a later pass that finds another file,
/// fewer records or other bytes finds the log damaged.
[[nodiscard]] Outcome runPass(const Pass& pass, CallerLog& log, const std::string& logPath,
                              BulletinFile& out);

/// runPass in its steps, for a pass run beside the first, whose extent's
/// checksum is compared once the first has its own: takes the extent;
/// writes the header and the lines; and, after the checksum's check,
/// writes the footer, closes the log and finishes `out`.
[[nodiscard]] Outcome takePassExtent(const Pass& pass, CallerLog& log, const std::string& logPath);
[[nodiscard]] Outcome writePassLines(const Pass& pass, CallerLog& log, const std::string& logPath,
                                     BulletinFile& out);
[[nodiscard]] Outcome endPass(const Pass& pass, CallerLog& log, const std::string& logPath,
                              BulletinFile& out);

/// The bulletin files of base name `base`, in pass order.
std::vector<std::string> bulletinPaths(const std::string& base);
/// What the pass writes first into its bulletin: its header, which a
/// leftover of that bulletin begins with.
std::string firstBytes(const Pass& pass);

}  // namespace quorl
