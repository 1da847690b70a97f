// Waiting for a report that other computers hold: a file server refuses an
// open that the sharing of another's open forbids, and a byte-range lock
// that another's lock covers. Whoever meets either waits a random while and
// tries again, for up to a minute; the random pause keeps the computers that
// start at one moment from meeting again at the next.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "platform/console_services.h"

namespace kestrum {

/// How long a reader or a writer waits for others before it gives up.
inline constexpr win::DWORD kReportWaitMilliseconds = 60000;
/// That wait as the messages say it: "60 seconds".
std::string ReportWaitText();
/// The random pause between two tries lies in this range.
inline constexpr win::DWORD kReportPauseMinMilliseconds = 20;
inline constexpr win::DWORD kReportPauseMaxMilliseconds = 250;

/// A byte-range lock over every byte the file has or may get, so that no one
/// reads a row half-written and no two rows are written at once; let go when
/// it ends. Never waits: a lock held by another fails at once.
class WholeFileLock {
 public:
  /// `flags`: LOCKFILE_EXCLUSIVE_LOCK to write, 0 to read.
  WholeFileLock(ConsoleServices& services, win::HANDLE file, win::DWORD flags);
  ~WholeFileLock();
  WholeFileLock(const WholeFileLock&) = delete;
  WholeFileLock& operator=(const WholeFileLock&) = delete;
  explicit operator bool() const { return locked_; }

 private:
  ConsoleServices& services_;
  win::HANDLE file_;
  bool locked_;
};

/// Whether an error means that another program holds the file.
bool IsBusy(win::DWORD error);

enum class Attempt { Done, Busy, Failed };

/// Calls `attempt(context, message)` until it is Done or Failed, pausing
/// between tries while it is Busy, until a minute after the tick count
/// `since` (the first try's, or the start of a wait that several files
/// share); once that minute is spent, one try. True when Done; else
/// `message` says why: what the attempt put there, or `busy` when the
/// minute passed.
using AttemptFunction = Attempt (*)(void* context, std::string& message);
bool RetryWhileBusy(ConsoleServices& services, AttemptFunction attempt, void* context,
                    std::string_view busy, std::string& message, win::DWORD since);

/// The same with any callable `attempt(message)`: a plain call, no
/// std::function, for a program whose size counts.
template <typename Attempter>
bool RetryWhileBusy(ConsoleServices& services, Attempter&& attempt, std::string_view busy,
                    std::string& message, win::DWORD since) {
  using Callable = std::remove_reference_t<Attempter>;
  return RetryWhileBusy(
      services,
      [](void* context, std::string& said) { return (*static_cast<Callable*>(context))(said); },
      &attempt, busy, message, since);
}
template <typename Attempter>
bool RetryWhileBusy(ConsoleServices& services, Attempter&& attempt, std::string_view busy,
                    std::string& message) {
  return RetryWhileBusy(services, attempt, busy, message, services.GetTickCount());
}

}  // namespace kestrum
