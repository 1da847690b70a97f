#include "report/report_file.h"

#include <cstdint>

#include "console/system_text.h"
#include "platform/text_encoding.h"
#include "report/report_format.h"
#include "report/report_wait.h"

namespace kestrum {

namespace {

std::string Failure(ConsoleServices& services, const std::string& path, const char* what,
                    win::DWORD error) {
  return "the report '" + path + "' " + SystemFailure(services, what, error);
}

// Reads `count` bytes at `offset`; false when fewer arrive.
bool ReadAt(ConsoleServices& services, win::HANDLE file, std::int64_t offset, char* buffer,
            win::DWORD count) {
  win::DWORD read = 0;
  return services.SetFilePointerEx(file, offset, win::FILE_BEGIN) &&
         services.ReadFile(file, buffer, count, &read) && read == count;
}

// Whether the file begins as every report this program makes does.
bool BeginsWithHeader(ConsoleServices& services, win::HANDLE file, std::int64_t size) {
  char buffer[kReportStartBytes] = {};
  const auto available = static_cast<win::DWORD>(
      size < static_cast<std::int64_t>(sizeof buffer) ? size : sizeof buffer);
  return ReadAt(services, file, 0, buffer, available) &&
         ClassifyReportStart(std::string_view(buffer, available)) == ReportStart::Report;
}

// One try: open, lock, check, write, unlock, close.
Attempt TryAppend(ConsoleServices& services, const std::string& path, const std::u16string& wide,
                  std::string_view row, std::string& message) {
  const ConsoleHandle file(
      services, services.CreateFileW(wide.c_str(), kReportWriterAccess, win::FILE_SHARE_READ,
                                     win::OPEN_ALWAYS, win::FILE_ATTRIBUTE_NORMAL));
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
  const WholeFileLock lock(services, file.Get(), win::LOCKFILE_EXCLUSIVE_LOCK);
  if (!lock) {
    const win::DWORD error = services.GetLastError();
    if (IsBusy(error)) return Attempt::Busy;
    message = Failure(services, path, "could not be locked", error);
    return Attempt::Failed;
  }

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
    // The handle may only append, so a torn row cannot be cut back: the next
    // writer ends its line first, and the summary reads it as unreadable.
    message = Failure(services, path,
                      "could not be written; any part of the row that reached it stays, and a "
                      "summary reads it as an unreadable line",
                      error);
    return Attempt::Failed;
  }
  return Attempt::Done;
}

}  // namespace

ReportOutcome AppendReportRow(ConsoleServices& services, const std::string& path,
                              std::string_view row) {
  const std::u16string wide = Utf8ToUtf16(path);
  ReportOutcome outcome;
  outcome.written = RetryWhileBusy(
      services, [&](std::string& message) { return TryAppend(services, path, wide, row, message); },
      "the report '" + path + "' stayed in use by another program for " + ReportWaitText() +
          "; it was not written.",
      outcome.message);
  return outcome;
}

}  // namespace kestrum
