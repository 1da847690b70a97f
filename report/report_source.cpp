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

ReportReadOutcome UnreadReport(const std::string& path, std::string reason, ReportRead read) {
  ReportReadOutcome outcome;
  outcome.read = read;
  outcome.message.append("the report '").append(path).append("' ").append(reason);
  outcome.reason = std::move(reason);
  return outcome;
}

std::string BusyAfterWait() {
  return "was still in use by others when the summary's wait of " + ReportWaitText() +
         " was spent; it was not read.";
}

namespace {

// One file's reading: what it learns once, whatever tries it takes, and the
// buffer its blocks go through, kept from block to block.
struct FileReading {
  ConsoleServices& services;
  const ReportToRead& file;
  ReportReading& run;
  ReportRowReader counted;
  ReportRowReader refused;
  std::unique_ptr<char[]> buffer = nullptr;
  std::size_t capacity = 0;
  bool identified = false;
  std::uint64_t index = 0;
  bool again = false;
  bool unknownIdentity = false;
  std::string refusal{};
  FileRights rights{};
  bool other = false;

  char* Room(std::size_t bytes) {
    if (capacity < bytes) {
      buffer.reset(new char[bytes]);
      capacity = bytes;
    }
    return buffer.get();
  }

  Attempt Try(std::string& message);
  // The file is not a report: the run's other files may know it. `head` is
  // its first bytes, `ended` when they are all of it.
  Attempt ReadOther(win::HANDLE handle, std::string head, bool ended, std::size_t block,
                    std::string& message);
};

Attempt FileReading::Try(std::string& message) {
  const auto fail = [&](const std::string& what) {
    message = what;
    return Attempt::Failed;
  };
  const std::string& path = *file.path;
  win::DWORD error = 0;
  const ConsoleHandle handle = OpenShared(services, path, error, win::READ_CONTROL);
  if (!handle) {
    return IsBusy(error) ? Attempt::Busy
                         : fail(SystemFailure(services, "could not be opened", error));
  }
  if (services.GetFileType(handle.Get()) != win::FILE_TYPE_DISK)
    return fail("is not a file on a disk.");
  // Before anything is judged or read: a file met through another path
  // keeps what its first meeting made of it.
  if (run.met != nullptr && identified && IndexOf(services, handle.Get()) != index) {
    // Another file under its name since the try before: not the one met.
    return fail("was replaced while the summary waited for it; it was not read.");
  }
  if (run.met != nullptr && !identified) {
    identified = true;
    index = IndexOf(services, handle.Get());
    const FilesMet::Met met = run.met->Meet(services, handle.Get(), path,
                                            file.guarded.computer ? *file.guarded.computer : "");
    if (met.meeting == FilesMet::Meeting::Again) {
      again = true;
      return Attempt::Done;
    }
    unknownIdentity = met.meeting == FilesMet::Meeting::Unknown;
  }
  ReportTrust judged =
      JudgeReport(ReadFileSecurity(services, handle.Get()), run.names, file.guarded);
  refusal = file.refusal != nullptr ? *file.refusal : judged.refusal;
  if (!refusal.empty() && run.refusedRows == nullptr) return fail(refusal);
  rights = std::move(judged.rights);
  // Read, but not proven read once: named, as rights that cannot be read are.
  if (unknownIdentity && rights.error.empty()) {
    rights.error =
        "the system could not say which file it is, so whether it was also read by "
        "another name is not known.";
  }
  ReportRowReader& rows = refusal.empty() ? counted : refused;
  const WholeFileLock lock(services, handle.Get(), 0);
  if (!lock) {
    error = services.GetLastError();
    return IsBusy(error) ? Attempt::Busy
                         : fail(SystemFailure(services, "could not be locked", error));
  }

  // A small report needs no large block: one read, and the end seen at once.
  std::size_t block = std::max(run.blockBytes, kReportStartBytes);
  std::int64_t size = 0;
  if (services.GetFileSizeEx(handle.Get(), &size) && size >= 0 &&
      static_cast<std::uint64_t>(size) < block) {
    block = std::max<std::size_t>(static_cast<std::size_t>(size) + 1, kReportStartBytes);
  }
  std::size_t got = 0, skip = 0;
  for (bool first = true;; first = false) {
    char* const room = Room(block);
    if (!ReadFull(services, handle.Get(), room, block, got, error)) {
      return fail(SystemFailure(services, "could not be read", error));
    }
    if (first) {
      if (got == 0) return Attempt::Done;
      if (ClassifyReportStart(std::string_view(room, got), &skip) != ReportStart::Report) {
        // Only a report may stand where a computer files its own answer.
        if (run.others == nullptr || file.guarded.computer != nullptr || !refusal.empty()) {
          return fail(kNotAReport);
        }
        return ReadOther(handle.Get(), std::string(room, got), got < block, block, message);
      }
    }
    rows.Feed(std::string_view(room + (first ? skip : 0), got - (first ? skip : 0)));
    if (got < block) return Attempt::Done;
  }
}

// The file's blocks from its first, those already read first.
class HandleBytes final : public FileBytes {
 public:
  HandleBytes(FileReading& reading, win::HANDLE handle, std::string head, bool ended,
              std::size_t block)
      : reading_(reading), handle_(handle), head_(std::move(head)), ended_(ended), block_(block) {}

  bool Next(std::string_view& block) override {
    if (!head_.empty()) {
      kept_ = std::move(head_);
      head_.clear();
      block = kept_;
      return true;
    }
    kept_.clear();
    if (ended_) {
      block = {};
      return true;
    }
    char* const room = reading_.Room(block_);
    std::size_t got = 0;
    if (!ReadFull(reading_.services, handle_, room, block_, got, error_)) {
      failed_ = true;
      return false;
    }
    ended_ = got < block_;
    block = std::string_view(room, got);
    return true;
  }

  bool failed() const { return failed_; }
  win::DWORD error() const { return error_; }

 private:
  FileReading& reading_;
  win::HANDLE handle_;
  std::string head_, kept_;
  bool ended_;
  std::size_t block_;
  bool failed_ = false;
  win::DWORD error_ = 0;
};

Attempt FileReading::ReadOther(win::HANDLE handle, std::string head, bool ended,
                               std::size_t block, std::string& message) {
  HandleBytes bytes(*this, handle, std::move(head), ended, block);
  const OtherFiles::Outcome read = run.others->Read(bytes);
  if (bytes.failed()) {
    message = SystemFailure(services, "could not be read", bytes.error());
    return Attempt::Failed;
  }
  if (!read.known || !read.read) {
    message = read.known ? read.reason : kNotAReport;
    return Attempt::Failed;
  }
  // Judged again as what it is: a report that every computer may append
  // to is sound, an export that anyone may append to is not.
  Guarded guarded = file.guarded;
  guarded.appendChanges = true;
  std::string identity = std::move(rights.error);
  rights = JudgeReport(ReadFileSecurity(services, handle), run.names, guarded).rights;
  if (rights.error.empty() && unknownIdentity) rights.error = std::move(identity);
  other = true;
  return Attempt::Done;
}

// Rows nobody counts: those of a refused file when the caller takes none.
struct NoRows final : ReportRows {
  void AddRow(std::size_t, const ReportRowReader::Fields&) override {}
  void AddUnreadable(std::size_t, const char*) override {}
};

}  // namespace

ReportReadOutcome ReadReportRows(ConsoleServices& services, const ReportToRead& file,
                                 ReportReading& run, ReportRows& rows) {
  NoRows none;
  FileReading reading{services, file, run, ReportRowReader(rows),
                      ReportRowReader(run.refusedRows != nullptr ? *run.refusedRows : none)};
  std::string reason;
  const std::string busy = BusyAfterWait();
  // The run's wait starts with its first file found busy: reading the
  // others before it spends none of it.
  Attempt tried = reading.Try(reason);
  if (tried == Attempt::Busy) {
    if (!run.waitSince) run.waitSince = services.GetTickCount();
    tried = RetryWhileBusy(
                services, [&](std::string& message) { return reading.Try(message); }, busy, reason,
                *run.waitSince)
                ? Attempt::Done
                : Attempt::Failed;
  }
  if (tried != Attempt::Done) {
    // Told apart before the reason is handed on.
    const ReportRead read = reason == busy ? ReportRead::Busy : ReportRead::Failed;
    return UnreadReport(*file.path, std::move(reason), read);
  }
  ReportReadOutcome outcome;
  if (reading.again) {
    outcome.read = ReportRead::Again;
    return outcome;
  }
  if (!reading.other) (reading.refusal.empty() ? reading.counted : reading.refused).Finish();
  outcome.read = reading.refusal.empty() ? ReportRead::Counted : ReportRead::Refused;
  outcome.reason = std::move(reading.refusal);
  outcome.rights = std::move(reading.rights);
  outcome.other = reading.other;
  return outcome;
}

}  // namespace kestrum
