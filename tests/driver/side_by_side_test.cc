// The later passes run beside the first: the same bulletins, and with a
// fault in any one pass the same run as with the passes in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "driver/run.h"
#include "fixtures/caller_log_bytes.h"
#include "support/memory_console.h"
#include "support/memory_diagnostics.h"
#include "support/pass_table.h"
#include "support/scoped_temp_dir.h"
#include "support/side_by_side_file_system.h"

namespace quorl {
namespace {

using testing::expectedBulletin;
using testing::kPassRows;
using testing::listDirectory;
using testing::MemoryConsole;
using testing::MemoryDiagnostics;
using testing::numberedCallerLog;
using testing::readFile;
using testing::ScopedTempDir;
using testing::writeFile;
using Call = testing::SideBySideFileSystem::Call;

// Records of random bytes: every field's length byte and fill as they come.
std::string randomLog(int records, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(static_cast<std::size_t>(records) * kRecordSize, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

// One run in a directory of its own over `logBytes`, with old bulletins
// there first; what it did.
struct Seen {
  int status = -1;
  std::string transcript;
  std::vector<std::string> diagnostics;
  std::vector<std::string> files;  // the directory's names afterwards
  std::vector<std::string> bulletins;
  std::size_t threads = 0;
  std::size_t openLeft = 0;
  bool logKept = false;
};

using Plan = void (*)(testing::SideBySideFileSystem& fs, std::size_t pass, const std::string& log);

Seen runOnce(const std::string& logBytes, bool sideBySide, Plan plan = nullptr,
             std::size_t pass = 0) {
  ScopedTempDir dir;
  const std::string log = dir.file("LASTCALL.BBS");
  writeFile(log, logBytes);
  for (const auto& row : kPassRows)
    writeFile(dir.file(std::string("OUT") + row.extension), std::string("old ") + row.extension);
  testing::SideBySideFileSystem fs(sideBySide);
  if (plan != nullptr) plan(fs, pass, log);
  MemoryConsole console;
  MemoryDiagnostics diagnostics;
  const std::vector<std::string> arguments = {log, dir.file("OUT")};
  Seen seen;
  seen.status = performRun(arguments, console, fs, diagnostics);
  seen.transcript = console.transcript();
  // Each run has a folder of its own: the lines name it alike.
  for (std::string line : diagnostics.lines()) {
    for (std::size_t at; (at = line.find(dir.path())) != std::string::npos;)
      line.replace(at, dir.path().size(), "DIR");
    seen.diagnostics.push_back(line);
  }
  seen.files = listDirectory(dir.path());
  for (const auto& row : kPassRows)
    seen.bulletins.push_back(readFile(dir.file(std::string("OUT") + row.extension)));
  seen.threads = fs.threads();
  seen.openLeft = fs.openDescriptors();
  seen.logKept = plan != nullptr || readFile(log) == logBytes;
  return seen;
}

struct LogRow {
  const char* what;
  std::string bytes;
};

TEST(SideBySideTest, BulletinsAreThoseOfThePassesInTurn) {
  const LogRow logs[] = {
      {"the sample", readFile(QUORL_SAMPLE_LOG)},
      {"no calls", ""},
      {"one call", numberedCallerLog(1)},
      {"a night", numberedCallerLog(300)},
      {"3,000 calls", numberedCallerLog(3000)},
      // Past the size from which the real file system overlaps, in many blocks.
      {"40,000 calls", numberedCallerLog(40000)},
      {"random records", randomLog(5000, 1)},
      {"random records, another seed", randomLog(7777, 2)},
  };
  for (const LogRow& log : logs) {
    SCOPED_TRACE(log.what);
    const Seen inTurn = runOnce(log.bytes, false);
    const Seen beside = runOnce(log.bytes, true);
    EXPECT_EQ(inTurn.status, kStatusSuccess);
    EXPECT_EQ(beside.status, kStatusSuccess);
    EXPECT_EQ(inTurn.threads, 1u);
    EXPECT_EQ(beside.threads, 3u);  // each pass on a thread of its own
    for (std::size_t p = 0; p < std::size(kPassRows); ++p) {
      EXPECT_EQ(beside.bulletins[p], inTurn.bulletins[p]) << kPassRows[p].extension;
      EXPECT_EQ(beside.bulletins[p], expectedBulletin(kPassRows[p], log.bytes))
          << kPassRows[p].extension;
    }
    EXPECT_EQ(beside.files, inTurn.files);
    EXPECT_EQ(beside.transcript, inTurn.transcript);
    EXPECT_EQ(beside.openLeft, 0u);
  }
}

struct FaultRow {
  const char* what;
  Call call;
  int nth;
  int error;
  int status;  // the same in either run
};

// The log is 3,000 records, six blocks: a fault in one pass meets the others
// in the middle of theirs.
const FaultRow kFaultRows[] = {
    {"create, access denied", Call::kCreate, 1, EACCES, 5},
    {"create, disk full", Call::kCreate, 1, ENOSPC, 101},
    {"write, disk full", Call::kWrite, 1, ENOSPC, 101},
    {"a later write, disk error", Call::kWrite, 3, EIO, 101},
    {"open of the log, gone", Call::kLogOpen, 1, ENOENT, 1},
    {"open of the log, out of descriptors", Call::kLogOpen, 1, EMFILE, 4},
    {"first read of the log", Call::kLogRead, 1, EIO, 1},
    {"a read in the middle of the log", Call::kLogRead, 3, EIO, 1},
    {"the log cut short in the middle", Call::kLogEnd, 3, 0, 1},
    {"length of the log", Call::kLogSize, 1, EIO, 100},
    {"close of the log", Call::kLogClose, 1, EIO, 100},
};

TEST(SideBySideTest, AFaultInAnyPassEndsTheRunAsWithThePassesInTurn) {
  const std::string logBytes = numberedCallerLog(3000);
  for (const FaultRow& row : kFaultRows) {
    for (std::size_t pass = 0; pass < std::size(kPassRows); ++pass) {
      // The first pass opens the log before any thread starts.
      if (row.call == Call::kLogOpen && pass == 0) continue;
      SCOPED_TRACE(std::string(row.what) + " in pass " + kPassRows[pass].extension);
      static const FaultRow* current = nullptr;
      current = &row;
      const Plan plan = [](testing::SideBySideFileSystem& fs, std::size_t p, const std::string&) {
        fs.fail(p, current->call, current->nth, current->error);
      };
      const Seen inTurn = runOnce(logBytes, false, plan, pass);
      const Seen beside = runOnce(logBytes, true, plan, pass);
      EXPECT_EQ(inTurn.status, row.status);
      EXPECT_EQ(beside.status, inTurn.status);
      EXPECT_EQ(beside.transcript, inTurn.transcript);
      EXPECT_EQ(beside.diagnostics, inTurn.diagnostics);
      // Every old bulletin as it was, and no temporary left.
      EXPECT_EQ(beside.files,
                (std::vector<std::string>{"LASTCALL.BBS", "OUT.ANS", "OUT.ASC", "OUT.AVT"}));
      for (std::size_t p = 0; p < std::size(kPassRows); ++p)
        EXPECT_EQ(beside.bulletins[p], std::string("old ") + kPassRows[p].extension);
      EXPECT_EQ(beside.openLeft, 0u);
      // The later passes were started beside the first: the fault met them there.
      EXPECT_GE(beside.threads, pass == 0 ? 1u : 2u);
    }
  }
}

struct ChangeRow {
  const char* what;
  Plan plan;
  const char* diagnosticEnd;
};

// A record of the middle rewritten in place, as an editor or a second
// program might; the log replaced by another file; the log cut short.
void rewriteAtRead(testing::SideBySideFileSystem& fs, std::size_t pass, const std::string& log) {
  fs.beforeFirstLogRead(pass, [log] {
    std::FILE* file = std::fopen(log.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    std::fseek(file, 1500 * static_cast<long>(kRecordSize), SEEK_SET);
    const std::string other = testing::numberedCaller(99999).bytes();
    std::fwrite(other.data(), 1, other.size(), file);
    std::fclose(file);
  });
}

void replaceAtOpen(testing::SideBySideFileSystem& fs, std::size_t pass, const std::string& log) {
  fs.beforeLogOpen(pass, [log] {
    writeFile(log + ".new", numberedCallerLog(3000));
    ASSERT_EQ(std::rename((log + ".new").c_str(), log.c_str()), 0);
  });
}

void cutAtRead(testing::SideBySideFileSystem& fs, std::size_t pass, const std::string& log) {
  fs.beforeFirstLogRead(pass, [log] { writeFile(log, numberedCallerLog(2000)); });
}

TEST(SideBySideTest, ALogChangedWhileALaterPassReadsItIsCaught) {
  const std::string logBytes = numberedCallerLog(3000);
  const ChangeRow rows[] = {
      {"rewritten in place", rewriteAtRead,
       "changed during the run: the 3000 records the first bulletin shows are not the same now"},
      {"replaced by another file", replaceAtOpen,
       "changed during the run: another file has its name now"},
      {"cut short", cutAtRead, "ended after 2000 whole records, short of its length"},
  };
  for (const ChangeRow& row : rows) {
    for (std::size_t pass = 1; pass < std::size(kPassRows); ++pass) {
      SCOPED_TRACE(std::string(row.what) + " before pass " + kPassRows[pass].extension);
      const Seen inTurn = runOnce(logBytes, false, row.plan, pass);
      const Seen beside = runOnce(logBytes, true, row.plan, pass);
      EXPECT_EQ(inTurn.status, kStatusCallerLogProblem);
      EXPECT_EQ(beside.status, inTurn.status);
      EXPECT_EQ(beside.transcript, inTurn.transcript);
      ASSERT_EQ(beside.diagnostics.size(), 1u);
      EXPECT_EQ(beside.diagnostics, inTurn.diagnostics);
      const std::string& line = beside.diagnostics.front();
      EXPECT_TRUE(line.ends_with(row.diagnosticEnd)) << line;
      EXPECT_EQ(beside.files,
                (std::vector<std::string>{"LASTCALL.BBS", "OUT.ANS", "OUT.ASC", "OUT.AVT"}));
      for (std::size_t p = 0; p < std::size(kPassRows); ++p)
        EXPECT_EQ(beside.bulletins[p], std::string("old ") + kPassRows[p].extension);
      EXPECT_EQ(beside.threads, 3u);
    }
  }
}

}  // namespace
}  // namespace quorl
