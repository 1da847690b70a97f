#include "cli/report_file.h"

#include <cstdint>

#include "cli/csv_output.h"
#include "cli/system_text.h"
#include "platform/text_encoding.h"

namespace kestrum {

namespace {

// The lock covers every byte the file has or may get, so that no one reads a
// row half-written and no two rows are written at once.
constexpr std::uint64_t kWholeFile = ~std::uint64_t{0};

// Small and private to one run: a random pause only has to differ between
// the writers that start at the same moment, so the seed mixes in the process.
class PauseSource {
 public:
  explicit PauseSource(ConsoleServices& services)
      : state_((static_cast<std::uint64_t>(services.GetCurrentProcessId()) << 32 |
                services.GetTickCount()) | 1) {}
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

bool IsBusy(win::DWORD error) {
  return error == win::ERROR_SHARING_VIOLATION || error == win::ERROR_LOCK_VIOLATION;
}

std::string Failure(ConsoleServices& services, const std::string& path, const std::string& what,
                    win::DWORD error) {
  return "the report '" + path + "' " + what + " (" + ErrorText(SystemErrorInfo(services, error)) +
         ").";
}

// Reads `count` bytes at `offset`; false when fewer arrive.
bool ReadAt(ConsoleServices& services, win::HANDLE file, std::int64_t offset, char* buffer,
            win::DWORD count) {
  win::DWORD read = 0;
  return services.SetFilePointerEx(file, offset, win::FILE_BEGIN) &&
         services.ReadFile(file, buffer, count, &read) && read == count;
}

// Whether the file's first bytes are the header line, after an optional
// byte-order mark: what every report this program makes begins with.
bool BeginsWithHeader(ConsoleServices& services, win::HANDLE file, std::int64_t size) {
  const std::string bom = kUtf8ByteOrderMark;
  const std::string header = std::string(kCsvHeader) + "\n";
  char buffer[sizeof kCsvHeader + 8] = {};
  const auto available = static_cast<win::DWORD>(
      size < static_cast<std::int64_t>(sizeof buffer) ? size : sizeof buffer);
  if (!ReadAt(services, file, 0, buffer, available)) return false;
  std::string start(buffer, available);
  if (start.compare(0, bom.size(), bom) == 0) start.erase(0, bom.size());
  if (start.compare(0, header.size() - 1, kCsvHeader) != 0) return false;
  start.erase(0, header.size() - 1);
  return start.compare(0, 2, "\r\n") == 0 || start.compare(0, 1, "\n") == 0;
}

enum class Attempt { Written, Busy, Failed };

// One try: open, lock, check, write, unlock, close.
Attempt TryAppend(ConsoleServices& services, const std::string& path, const std::u16string& wide,
                  std::string_view row, std::string& message) {
  const ConsoleHandle file(
      services, services.CreateFileW(wide.c_str(), win::GENERIC_READ | win::GENERIC_WRITE,
                                     win::FILE_SHARE_READ, win::OPEN_ALWAYS,
                                     win::FILE_ATTRIBUTE_NORMAL));
  if (!file) {
    const win::DWORD error = services.GetLastError();
    if (IsBusy(error)) return Attempt::Busy;
    message = Failure(services, path, "could not be opened", error);
    return Attempt::Failed;
  }
  // A device or a pipe is no report, whatever its name.
  if (services.GetFileType(file.Get()) != win::FILE_TYPE_DISK) {
    message = "the report '" + path + "' is not a file on a disk; it was not written.";
    return Attempt::Failed;
  }
  if (!services.LockFileEx(file.Get(), win::LOCKFILE_EXCLUSIVE_LOCK | win::LOCKFILE_FAIL_IMMEDIATELY,
                           kWholeFile)) {
    const win::DWORD error = services.GetLastError();
    if (IsBusy(error)) return Attempt::Busy;
    message = Failure(services, path, "could not be locked", error);
    return Attempt::Failed;
  }
  struct Unlock {
    ConsoleServices& services;
    win::HANDLE file;
    ~Unlock() { services.UnlockFileEx(file, kWholeFile); }
  } unlock{services, file.Get()};

  std::int64_t size = 0;
  if (!services.GetFileSizeEx(file.Get(), &size)) {
    message = Failure(services, path, "could not be read", services.GetLastError());
    return Attempt::Failed;
  }
  std::string bytes;
  if (size == 0) {
    bytes = std::string(kUtf8ByteOrderMark) + kCsvHeader + "\r\n";
  } else {
    if (!BeginsWithHeader(services, file.Get(), size)) {
      message = "the report '" + path +
                "' exists but is not a report of this program (it does not begin with the "
                "header line); it was left unchanged.";
      return Attempt::Failed;
    }
    // A last line without its line end (cut short, or edited by hand) would
    // swallow the row: end it first.
    char last = '\n';
    if (!ReadAt(services, file.Get(), size - 1, &last, 1)) {
      message = Failure(services, path, "could not be read", services.GetLastError());
      return Attempt::Failed;
    }
    if (last != '\n') bytes = "\r\n";
  }
  bytes.append(row.data(), row.size());

  win::DWORD written = 0, error = 0;
  if (!services.SetFilePointerEx(file.Get(), size, win::FILE_BEGIN) ||
      !services.WriteFile(file.Get(), bytes.data(), static_cast<win::DWORD>(bytes.size()),
                          &written)) {
    error = services.GetLastError();
  } else if (written != bytes.size()) {
    error = win::ERROR_DISK_FULL;  // a short write sets no error of its own
  } else if (!services.FlushFileBuffers(file.Get())) {
    error = services.GetLastError();
  }
  if (error != 0) {
    const bool restored = services.SetFilePointerEx(file.Get(), size, win::FILE_BEGIN) &&
                          services.SetEndOfFile(file.Get());
    message = Failure(services, path,
                      restored ? "could not be written; it was cut back to its former length"
                               : "could not be written, nor cut back to its former length",
                      error);
    return Attempt::Failed;
  }
  return Attempt::Written;
}

}  // namespace

ReportOutcome AppendReportRow(ConsoleServices& services, const std::string& path,
                              std::string_view row) {
  const std::u16string wide = Utf8ToUtf16(path);
  PauseSource pauses(services);
  const win::DWORD started = services.GetTickCount();
  for (;;) {
    ReportOutcome outcome;
    switch (TryAppend(services, path, wide, row, outcome.message)) {
      case Attempt::Written:
        outcome.written = true;
        return outcome;
      case Attempt::Failed:
        return outcome;
      case Attempt::Busy:
        break;
    }
    // Unsigned difference: right across the tick count's wrap as well.
    if (services.GetTickCount() - started >= kReportWaitMilliseconds) {
      outcome.message = "the report '" + path +
                        "' stayed in use by another program for 60 seconds; it was not written.";
      return outcome;
    }
    services.Sleep(pauses.Next());
  }
}

}  // namespace kestrum
