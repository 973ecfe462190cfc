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

Outcome runPass(const Pass& pass, CallerLog& log, const std::string& logPath, BulletinFile& out) {
  // The first pass fixes which calls all three bulletins show.
  if (!log.takeExtent()) return logOutcome(pass.subject, logPath, log.failure());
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
  // The same bytes as the first pass read, or the bulletins would differ.
  if (!log.checkUnchanged()) return logOutcome(pass.subject, logPath, log.failure());
  writer.writeFooter(out);
  if (out.failed()) return bulletinError(pass.subject, *out.failure());
  if (!log.closeCallerLog()) return logOutcome(pass.subject, logPath, log.failure());
  if (auto failure = out.finish()) return bulletinError(pass.subject, *failure);
  return Finished{};
}

}  // namespace quorl
