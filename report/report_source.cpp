#include "report/report_source.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "console/shared_file.h"
#include "console/system_text.h"
#include "report/report_wait.h"

namespace kestrum {

const char kNotAReport[] =
    "is not a report of this program (it does not begin with the header line).";

ReportReadOutcome UnreadReport(const std::string& path, std::string reason) {
  ReportReadOutcome outcome;
  outcome.message.append("the report '").append(path).append("' ").append(reason);
  outcome.reason = std::move(reason);
  return outcome;
}

namespace {

// One file's reading: what it learns once, whatever tries it takes, and the
// buffer its blocks go through, kept from block to block.
struct FileReading {
  ConsoleServices& services;
  const std::string& path;
  ReportRowReader& rows;
  TrustCheck& trust;
  FilesMet* met;
  std::size_t blockBytes;
  std::unique_ptr<char[]> buffer = nullptr;
  std::size_t capacity = 0;
  bool identified = false;
  bool again = false;

  char* Room(std::size_t bytes) {
    if (capacity < bytes) {
      buffer.reset(new char[bytes]);
      capacity = bytes;
    }
    return buffer.get();
  }

  Attempt Try(std::string& message);
};

Attempt FileReading::Try(std::string& message) {
  const auto fail = [&](const std::string& what) {
    message = what;
    return Attempt::Failed;
  };
  win::DWORD error = 0;
  const ConsoleHandle file = OpenShared(services, path, error, win::READ_CONTROL);
  if (!file) {
    return IsBusy(error) ? Attempt::Busy
                         : fail(SystemFailure(services, "could not be opened", error));
  }
  if (services.GetFileType(file.Get()) != win::FILE_TYPE_DISK)
    return fail("is not a file on a disk.");
  // Before anything is judged or read: a file met through another path
  // keeps what its first meeting made of it.
  if (met != nullptr && !identified) {
    const std::optional<FileIdentity> identity = IdentityOf(services, file.Get());
    identified = true;
    if (identity && !met->Add(*identity, path)) {
      again = true;
      return Attempt::Done;
    }
  }
  ReportTrust judged =
      JudgeReport(ReadFileSecurity(services, file.Get()), trust.names, trust.computer);
  if (!judged.refusal.empty()) return fail(judged.refusal);
  trust.rights = std::move(judged.rights);
  const WholeFileLock lock(services, file.Get(), 0);
  if (!lock) {
    error = services.GetLastError();
    return IsBusy(error) ? Attempt::Busy
                         : fail(SystemFailure(services, "could not be locked", error));
  }

  // A small report needs no large block: one read, and the end seen at once.
  std::size_t block = blockBytes;
  std::int64_t size = 0;
  if (services.GetFileSizeEx(file.Get(), &size) && size >= 0 &&
      static_cast<std::uint64_t>(size) < block) {
    block = std::max<std::size_t>(static_cast<std::size_t>(size) + 1, kReportStartBytes);
  }
  std::size_t got = 0, skip = 0;
  for (bool first = true;; first = false) {
    char* const room = Room(block);
    if (!ReadFull(services, file.Get(), room, block, got, error)) {
      return fail(SystemFailure(services, "could not be read", error));
    }
    if (first) {
      if (got == 0) return Attempt::Done;
      if (ClassifyReportStart(std::string_view(room, got), &skip) != ReportStart::Report) {
        return fail(kNotAReport);
      }
    }
    rows.Feed(std::string_view(room + (first ? skip : 0), got - (first ? skip : 0)));
    if (got < block) return Attempt::Done;
  }
}

}  // namespace

ReportReadOutcome ReadReportRows(ConsoleServices& services, const ReportToRead& file,
                                 AccountNames& names, FilesMet* met, ReportRows& rows,
                                 std::size_t blockBytes) {
  ReportRowReader reader(rows);
  TrustCheck trust{names, file.computer, {}};
  FileReading reading{services, *file.path, reader, trust, met,
                      std::max(blockBytes, kReportStartBytes)};
  std::string reason;
  if (!RetryWhileBusy(
          services, [&](std::string& message) { return reading.Try(message); },
          "stayed in use by writers for " + ReportWaitText() + "; it was not read.", reason)) {
    return UnreadReport(*file.path, std::move(reason));
  }
  ReportReadOutcome outcome;
  outcome.read = true;
  outcome.again = reading.again;
  if (reading.again) return outcome;
  reader.Finish();
  outcome.rights = std::move(trust.rights);
  return outcome;
}

}  // namespace kestrum
