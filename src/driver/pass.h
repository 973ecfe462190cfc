// One bulletin pass: the caller log, read from its first record to its end,
// turned into one finished bulletin file. The program runs it once per
// format; the fuzzer and the benchmark run this same function.
#pragma once

#include <span>
#include <string>

#include "bulletin/bulletin_writer.h"
#include "callerlog/caller_log.h"
#include "io/file_system.h"
#include "io/io_failure.h"

namespace quorl {

struct Pass {
  const char* extension;  ///< appended to the base name as it is
  Subject subject;        ///< names the pass in a runtime error
  const BulletinWriter& (*writer)();
};

/// The bulletins in the order they are written.
std::span<const Pass> passTable();

/// How a pass ended when it did not throw IoFailure.
enum class PassEnd {
  kFinished,       ///< the bulletin replaced base name + extension
  kReopenFailed,   ///< the log could not be opened again: failure line C
  kInvalidRecord,  ///< a record could not be read whole: failure line B
};

/// Writes base + pass.extension: header, a line per record with a nonzero
/// speed, footer; then closes the log and replaces the old bulletin. `log`
/// is open for the first pass and closed for the others (see pass.cc). The
/// first pass run on `log` fixes the records every later one shows; a log
/// found shorter than that later is an invalid record. Unless it finishes,
/// the old bulletin stays as it was.
PassEnd runPass(const Pass& pass, CallerLog& log, const std::string& logPath,
                const std::string& base, FileSystem& fs);

}  // namespace quorl
