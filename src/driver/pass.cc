#include "driver/pass.h"

#include "bulletin/bulletin_file.h"

namespace quorl {
namespace {

constexpr Pass kPasses[] = {
    {".ANS", Subject::kPass1, ansiBulletinWriter},
    {".ASC", Subject::kPass2, textBulletinWriter},
    {".AVT", Subject::kPass3, avatarBulletinWriter},
};

}  // namespace

std::span<const Pass> passTable() { return kPasses; }

PassEnd runPass(const Pass& pass, CallerLog& log, const std::string& logPath,
                const std::string& base, FileSystem& fs) {
  // The order of open and create is what the sysop sees when both would
  // fail. The first open comes before any bulletin, so a missing log
  // (line A) never creates one; it is done by the caller, which hands the
  // log in open. Later passes create their bulletin first and then open the
  // log again, so a bulletin that cannot be created is reported as such
  // even when the log has gone too (line C only when the log alone fails).
  BulletinFile out(fs, base + pass.extension, pass.subject);
  log.setSubject(pass.subject);
  if (!log.isOpen() && !log.openCallerLog(logPath)) return PassEnd::kReopenFailed;
  // The first pass fixes which calls all three bulletins show.
  if (!log.takeExtent()) return PassEnd::kInvalidRecord;
  const BulletinWriter& writer = pass.writer();
  writer.writeHeader(out);
  while (!log.atEndOfLog()) {
    // Used where it lies in the read block, not copied out.
    const unsigned char* bytes = log.nextRecord();
    if (bytes == nullptr) return PassEnd::kInvalidRecord;
    CallerRecordView record(bytes);
    if (record.speed() != 0) writer.writeCallerLine(out, record);
  }
  writer.writeFooter(out);
  log.closeCallerLog();
  out.commit();
  return PassEnd::kFinished;
}

}  // namespace quorl
