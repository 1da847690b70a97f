#include "report/report_source.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "console/shared_file.h"
#include "console/system_text.h"
#include "report/report_wait.h"

namespace kestrum {

const char kNotAReport[] =
    "is not a report of this program (it does not begin with the header line).";

namespace {

Attempt TryRead(ConsoleServices& services, const std::string& path, std::vector<char>& block,
                ReportRowReader& rows, std::string& message) {
  const auto fail = [&](const std::string& what) {
    message = what;
    return Attempt::Failed;
  };
  win::DWORD error = 0;
  const ConsoleHandle file = OpenShared(services, path, error);
  if (!file)
    return IsBusy(error) ? Attempt::Busy
                         : fail(SystemFailure(services, "could not be opened", error));
  if (services.GetFileType(file.Get()) != win::FILE_TYPE_DISK)
    return fail("is not a file on a disk.");
  const WholeFileLock lock(services, file.Get(), 0);
  if (!lock) {
    error = services.GetLastError();
    return IsBusy(error) ? Attempt::Busy
                         : fail(SystemFailure(services, "could not be locked", error));
  }

  // A small report needs no large block.
  std::int64_t size = 0;
  std::size_t blockBytes = kReportBlockBytes;
  if (services.GetFileSizeEx(file.Get(), &size) && size >= 0 &&
      static_cast<std::uint64_t>(size) < kReportBlockBytes) {
    blockBytes = std::max<std::size_t>(static_cast<std::size_t>(size) + 1, kReportStartBytes);
  }
  block.resize(blockBytes);
  std::size_t got = 0, headerLength = 0;
  if (!ReadFull(services, file.Get(), block.data(), block.size(), got, error)) {
    return fail(SystemFailure(services, "could not be read", error));
  }
  if (got == 0) return Attempt::Done;
  if (ClassifyReportStart(std::string_view(block.data(), got), &headerLength) !=
      ReportStart::Report) {
    return fail(kNotAReport);
  }
  rows.Feed(std::string_view(block.data() + headerLength, got - headerLength));
  while (got == block.size()) {
    if (!ReadFull(services, file.Get(), block.data(), block.size(), got, error)) {
      return fail(SystemFailure(services, "could not be read", error));
    }
    rows.Feed(std::string_view(block.data(), got));
  }
  rows.Finish();
  return Attempt::Done;
}

}  // namespace

ReportReadOutcome ReadReport(ConsoleServices& services, const std::string& path,
                             ReportRowReader& rows) {
  std::vector<char> block;
  ReportReadOutcome outcome;
  outcome.read = RetryWhileBusy(
      services, [&](std::string& message) { return TryRead(services, path, block, rows, message); },
      "stayed in use by writers for 60 seconds; it was not read.", outcome.reason);
  if (!outcome.read) outcome.message = "the report '" + path + "' " + outcome.reason;
  return outcome;
}

}  // namespace kestrum
