#include "report/report_wait.h"

#include <cstdint>

namespace kestrum {

std::string ReportWaitText() { return std::to_string(kReportWaitMilliseconds / 1000) + " seconds"; }

namespace {

// Small and private to one run: a random pause only has to differ between
// the programs that start at the same moment, so the seed mixes in the process.
class PauseSource {
 public:
  explicit PauseSource(ConsoleServices& services)
      : state_((static_cast<std::uint64_t>(services.GetCurrentProcessId()) << 32 |
                services.GetTickCount()) |
               1) {}
  win::DWORD Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    const win::DWORD span = kReportPauseMaxMilliseconds - kReportPauseMinMilliseconds + 1;
    return kReportPauseMinMilliseconds + static_cast<win::DWORD>(state_ % span);
  }

 private:
  std::uint64_t state_;
};

constexpr std::uint64_t kWholeFile = ~std::uint64_t{0};

}  // namespace

WholeFileLock::WholeFileLock(ConsoleServices& services, win::HANDLE file, win::DWORD flags)
    : services_(services),
      file_(file),
      locked_(services.LockFileEx(file, flags | win::LOCKFILE_FAIL_IMMEDIATELY, kWholeFile) !=
              win::FALSE) {}

WholeFileLock::~WholeFileLock() {
  if (locked_) services_.UnlockFileEx(file_, kWholeFile);
}

bool IsBusy(win::DWORD error) {
  return error == win::ERROR_SHARING_VIOLATION || error == win::ERROR_LOCK_VIOLATION;
}

bool RetryWhileBusy(ConsoleServices& services, AttemptFunction attempt, void* context,
                    std::string_view busy, std::string& message, win::DWORD since) {
  PauseSource pauses(services);
  const win::DWORD started = since;
  for (;;) {
    const Attempt result = attempt(context, message);
    if (result != Attempt::Busy) return result == Attempt::Done;
    // Unsigned difference: right across the tick count's wrap as well.
    if (services.GetTickCount() - started >= kReportWaitMilliseconds) {
      message = busy;
      return false;
    }
    services.Sleep(pauses.Next());
  }
}

}  // namespace kestrum
