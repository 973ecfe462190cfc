// The real calls of a bulletin's replacement on Windows, on a clock of the
// test's own that moves only when the replacement pauses between tries: the
// whole wait for a caller holding a bulletin takes no time, and a test acts
// at the pause it chooses (a caller letting go) instead of after a sleep.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "io/windows_replace.h"

namespace quorl::testing {

class ReplaceTestClock final : public ReplaceCalls {
 public:
  /// Called after each pause with the number of pauses so far.
  std::function<void(int)> atPause;

  DWORD renamePosix(const std::wstring& from, const std::wstring& to) override {
    return system_.renamePosix(from, to);
  }
  DWORD move(const std::wstring& from, const std::wstring& to) override {
    return system_.move(from, to);
  }
  DWORD attributes(const std::wstring& path) override { return system_.attributes(path); }
  DWORD openForDelete(const std::wstring& path) override { return system_.openForDelete(path); }
  ULONGLONG milliseconds() override { return slept_; }
  void sleep(DWORD milliseconds) override {
    slept_ += milliseconds;
    ++pauses_;
    if (atPause) atPause(pauses_);
  }

  /// How long the replacement has waited by this clock.
  ULONGLONG slept() const { return slept_; }
  int pauses() const { return pauses_; }

 private:
  ReplaceCalls& system_ = systemReplaceCalls();
  ULONGLONG slept_ = 0;
  int pauses_ = 0;
};

}  // namespace quorl::testing
