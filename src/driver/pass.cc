#include "driver/pass.h"

#include <iterator>

namespace quorl {
namespace {

constexpr Pass kPasses[] = {
    {".ANS", Subject::kPass1, ansiBulletinWriter},
    {".ASC", Subject::kPass2, textBulletinWriter},
    {".AVT", Subject::kPass3, avatarBulletinWriter},
};
static_assert(std::size(kPasses) == kPassCount);

}  // namespace

std::span<const Pass> passTable() { return kPasses; }

std::vector<std::string> bulletinPaths(const std::string& base) {
  std::vector<std::string> paths;
  for (const Pass& pass : kPasses) paths.push_back(base + pass.extension);
  return paths;
}

std::string firstBytes(const Pass& pass) {
  // Kept in memory: the header is all that is written to it.
  class Kept final : public ByteOutput {
   public:
    std::string bytes;
    void finish() { drainBlock(); }

   protected:
    void drain(std::string_view block) override { bytes.append(block); }
  } kept;
  pass.writer().writeHeader(kept);
  kept.finish();
  return kept.bytes;
}

Outcome takePassExtent(const Pass& pass, CallerLog& log, const std::string& logPath) {
  // The first pass fixes which calls all three bulletins show.
  if (!log.takeExtent()) return logOutcome(pass.subject, logPath, log.failure());
  return Finished{};
}

Outcome writePassLines(const Pass& pass, CallerLog& log, const std::string& logPath,
                       BulletinFile& out) {
  const BulletinWriter& writer = pass.writer();
  writer.writeHeader(out);
  bool damaged = false;
  // A failed write stops the pass at once, as it is what failed first.
  while (!out.failed() && !log.atEndOfLog()) {
    // Used where it lies in the read block, not copied out.
    const unsigned char* bytes = log.nextRecord();
    if (bytes == nullptr) {
      damaged = true;
      break;
    }
    CallerRecordView record(bytes);
    if (record.speed() != 0) writer.writeCallerLine(out, record);
  }
  if (out.failed()) return bulletinError(pass.subject, *out.failure());
  if (damaged || log.lengthFailed()) return logOutcome(pass.subject, logPath, log.failure());
  return Finished{};
}

Outcome endPass(const Pass& pass, CallerLog& log, const std::string& logPath, BulletinFile& out) {
  pass.writer().writeFooter(out);
  if (out.failed()) return bulletinError(pass.subject, *out.failure());
  if (!log.closeCallerLog()) return logOutcome(pass.subject, logPath, log.failure());
  if (auto failure = out.finish()) return bulletinError(pass.subject, *failure);
  return Finished{};
}

Outcome runPass(const Pass& pass, CallerLog& log, const std::string& logPath, BulletinFile& out) {
  if (Outcome taken = takePassExtent(pass, log, logPath); !finished(taken)) return taken;
  if (Outcome lines = writePassLines(pass, log, logPath, out); !finished(lines)) return lines;
  // The same bytes as the first pass read, or the bulletins would differ.
  if (!log.checkUnchanged()) return logOutcome(pass.subject, logPath, log.failure());
  return endPass(pass, log, logPath, out);
}

}  // namespace quorl
