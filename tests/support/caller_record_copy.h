// One caller-log record held by value, for the tests and tools that build
// or keep records, and the copying read they use.
#pragma once

#include <array>
#include <cstring>

#include "callerlog/caller_log.h"
#include "callerlog/caller_record.h"

namespace quorl {

/// One record held by value.
struct CallerRecord {
  std::array<unsigned char, kRecordSize> bytes{};

  CallerRecordView view() const { return CallerRecordView(bytes.data()); }
  std::uint8_t node() const { return view().node(); }
  std::uint16_t speed() const { return view().speed(); }
  std::int32_t times() const { return view().times(); }
  std::string_view name() const { return view().name(); }
  std::string_view location() const { return view().location(); }
  std::string_view logOn() const { return view().logOn(); }
  std::string_view logOff() const { return view().logOff(); }
};

/// Reads the log's next whole record into `record`; false where
/// CallerLog::nextRecord gives none, and the record is then not to be used.
[[nodiscard]] inline bool readCallerRecord(CallerLog& log, CallerRecord& record) {
  const unsigned char* next = log.nextRecord();
  if (next == nullptr) return false;
  std::memcpy(record.bytes.data(), next, kRecordSize);
  return true;
}

}  // namespace quorl
