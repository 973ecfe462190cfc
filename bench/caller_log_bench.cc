// Per-record costs of a pass: reading records and writing their caller
// lines in each bulletin format. The whole program at scale is
// measured by bench/run_bench.sh.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bulletin/bulletin_file.h"
#include "bulletin/bulletin_writer.h"
#include "bulletin/byte_output.h"
#include "callerlog/caller_log.h"
#include "driver/pass.h"
#include "fixtures/caller_log_bytes.h"
#include "fixtures/memory_file_system.h"

namespace {

using quorl::CallerRecord;
using quorl::testing::RecordBytes;

constexpr std::size_t kRecords = 10'000;

// Counts what the writers put and throws it away, as a file drains.
class CountingOutput final : public quorl::ByteOutput {
 public:
  std::size_t total() {
    drainBlock();
    return total_;
  }

 protected:
  void drain(std::string_view block) override { total_ += block.size(); }

 private:
  std::size_t total_ = 0;
};

// Calls like those of a busy board: about one in five never logged in.
std::string makeLog(std::size_t count) {
  static const char* const kNames[] = {"Alex Smith", "Sam Novak", "Kim Garcia-Okafor",
                                       "Robin Lindqvist", "Henrietta Bloomfield-Carrington"};
  static const char* const kPlaces[] = {"Tulsa, OK", "Leeds, UK", "",
                                        "Kingston upon Thames, Surrey UK"};
  static const int kSpeeds[] = {2400, 9600, 14400, 28800, 33600};
  std::mt19937 random(1);
  std::string log;
  log.reserve(count * quorl::kRecordSize);
  for (std::size_t i = 0; i < count; ++i)
    log += RecordBytes()
               .node(static_cast<std::uint8_t>(1 + random() % 12))
               .name(kNames[random() % 5])
               .location(kPlaces[random() % 4])
               .speed(static_cast<std::uint16_t>(random() % 5 == 0 ? 0 : kSpeeds[random() % 5]))
               .times(static_cast<std::int32_t>(random() % 2000))
               .logOn("07:02")
               .logOff("07:31")
               .bytes();
  return log;
}

std::vector<CallerRecord> makeRecords(std::size_t count) {
  std::string log = makeLog(count);
  std::vector<CallerRecord> records(count);
  for (std::size_t i = 0; i < count; ++i)
    std::copy_n(log.data() + i * quorl::kRecordSize, quorl::kRecordSize,
                reinterpret_cast<char*>(records[i].bytes.data()));
  return records;
}

void BM_ReadCallerLog(benchmark::State& state) {
  std::string log = makeLog(kRecords);
  quorl::testing::MemoryFileSystem fs("LASTCALL.BBS", log);
  auto reader = std::make_unique<quorl::CallerLog>(fs);
  for (auto _ : state) {
    if (!reader->openCallerLog("LASTCALL.BBS")) state.SkipWithError("open failed");
    while (!reader->atEndOfLog()) {
      const unsigned char* record = reader->nextRecord();
      if (record == nullptr) state.SkipWithError("read failed");
      benchmark::DoNotOptimize(record);
    }
    if (!reader->closeCallerLog()) state.SkipWithError("close failed");
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.SetBytesProcessed(state.iterations() * static_cast<long>(log.size()));
}
BENCHMARK(BM_ReadCallerLog);

// Records in memory, every one with a line; only the writing is measured.
void BM_WriteCallerLines(benchmark::State& state) {
  const quorl::Pass& pass = quorl::passTable()[static_cast<std::size_t>(state.range(0))];
  const quorl::BulletinWriter& writer = pass.writer();
  std::vector<CallerRecord> records = makeRecords(kRecords);
  CountingOutput out;
  for (auto _ : state)
    for (const CallerRecord& record : records) writer.writeCallerLine(out, record.view());
  state.SetLabel(pass.extension + 1);
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.SetBytesProcessed(static_cast<long>(out.total()));
}
BENCHMARK(BM_WriteCallerLines)->DenseRange(0, 2);

// A whole pass as the program runs it, on a file system in memory that
// only counts what the bulletin file writes.
void BM_Pass(benchmark::State& state) {
  const quorl::Pass& pass = quorl::passTable()[static_cast<std::size_t>(state.range(0))];
  std::string log = makeLog(kRecords);
  quorl::testing::MemoryFileSystem fs("LASTCALL.BBS", log, {}, /*keepBulletins=*/false);
  auto reader = std::make_unique<quorl::CallerLog>(fs);
  for (auto _ : state) {
    quorl::BulletinFile out(fs, std::string("YESTERDY") + pass.extension);
    if (out.create()) state.SkipWithError("create failed");
    if (!reader->openCallerLog("LASTCALL.BBS")) state.SkipWithError("open failed");
    if (!quorl::finished(quorl::runPass(pass, *reader, "LASTCALL.BBS", out)) || out.seal() ||
        out.replace())
      state.SkipWithError("pass failed");
  }
  state.SetLabel(pass.extension + 1);
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.SetBytesProcessed(static_cast<long>(fs.bytesWritten()));
}
BENCHMARK(BM_Pass)->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
