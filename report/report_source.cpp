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

constexpr char kStopped[] = "was not read to its end.";

// What one reading of a file learns once, whatever tries it takes.
struct FileChecks {
  TrustCheck* trust;
  FilesMet* met;
  bool identified = false;
  bool again = false;
};

Attempt TryRead(ConsoleServices& services, const std::string& path, ReportBlocks& blocks,
                std::size_t blockBytes, std::string& message, FileChecks& checks) {
  TrustCheck* const trust = checks.trust;
  const auto fail = [&](const std::string& what) {
    message = what;
    return Attempt::Failed;
  };
  if (blocks.Stopping()) return fail(kStopped);
  win::DWORD error = 0;
  const auto busy = [&]() {
    blocks.Busy();
    return Attempt::Busy;
  };
  const ConsoleHandle file =
      OpenShared(services, path, error, trust != nullptr ? win::READ_CONTROL : 0);
  if (!file)
    return IsBusy(error) ? busy() : fail(SystemFailure(services, "could not be opened", error));
  if (services.GetFileType(file.Get()) != win::FILE_TYPE_DISK)
    return fail("is not a file on a disk.");
  // Before anything is judged or read: a file met through another path
  // keeps what its first meeting made of it.
  if (checks.met != nullptr && !checks.identified) {
    const std::optional<FileIdentity> identity = IdentityOf(services, file.Get());
    checks.identified = true;
    if (identity && !checks.met->Add(*identity, path)) {
      checks.again = true;
      return Attempt::Done;
    }
  }
  if (trust != nullptr) {
    ReportTrust judged =
        JudgeReport(ReadFileSecurity(services, file.Get()), trust->names, trust->computer);
    if (!judged.refusal.empty()) return fail(judged.refusal);
    trust->rights = std::move(judged.rights);
  }
  const WholeFileLock lock(services, file.Get(), 0);
  if (!lock) {
    error = services.GetLastError();
    return IsBusy(error) ? busy() : fail(SystemFailure(services, "could not be locked", error));
  }

  // A small report needs no large block: one read, and the end seen at once.
  std::int64_t size = 0;
  if (services.GetFileSizeEx(file.Get(), &size) && size >= 0 &&
      static_cast<std::uint64_t>(size) < blockBytes) {
    blockBytes = std::max<std::size_t>(static_cast<std::size_t>(size) + 1, kReportStartBytes);
  }
  std::size_t got = 0, skip = 0;
  for (bool first = true;; first = false) {
    char* const room = blocks.Room(blockBytes);
    if (room == nullptr) return fail(kStopped);
    if (!ReadFull(services, file.Get(), room, blockBytes, got, error)) {
      return fail(SystemFailure(services, "could not be read", error));
    }
    if (first) {
      if (got == 0) return Attempt::Done;
      if (ClassifyReportStart(std::string_view(room, got), &skip) != ReportStart::Report) {
        return fail(kNotAReport);
      }
    }
    blocks.Filled(first ? skip : 0, got);
    if (got < blockBytes) return Attempt::Done;
  }
}

// Each block into one buffer, kept from block to block, and split at once.
class OwnBlocks final : public ReportBlocks {
 public:
  OwnBlocks(ReportRowReader& rows, ReadingWaits* waits) : rows_(rows), waits_(waits) {}
  char* Room(std::size_t bytes) override {
    if (Stopping()) return nullptr;
    if (capacity_ < bytes) {
      buffer_.reset(new char[bytes]);
      capacity_ = bytes;
    }
    return buffer_.get();
  }
  void Filled(std::size_t skip, std::size_t length) override {
    rows_.Feed(std::string_view(buffer_.get() + skip, length - skip));
  }
  bool Stopping() override { return waits_ != nullptr && waits_->Stopping(); }
  void Busy() override {
    if (waits_ != nullptr) waits_->Busy();
  }

 private:
  ReportRowReader& rows_;
  ReadingWaits* waits_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
};

}  // namespace

ReportReadOutcome ReadReportRows(ConsoleServices& services, const ReportToRead& file,
                                 AccountNames& names, FilesMet* met, ReportRows& rows,
                                 std::size_t blockBytes, ReadingWaits* waits) {
  ReportRowReader reader(rows);
  OwnBlocks blocks(reader, waits);
  TrustCheck trust{names, file.computer, {}};
  std::string reason;
  bool again = false;
  if (!ReadReportBlocks(services, *file.path, blocks, blockBytes, reason, &trust, met, &again)) {
    return UnreadReport(*file.path, std::move(reason));
  }
  ReportReadOutcome outcome;
  outcome.read = true;
  outcome.again = again;
  if (again) return outcome;
  reader.Finish();
  outcome.rights = std::move(trust.rights);
  return outcome;
}

bool ReadReportBlocks(ConsoleServices& services, const std::string& path, ReportBlocks& blocks,
                      std::size_t blockBytes, std::string& reason, TrustCheck* trust,
                      FilesMet* met, bool* again) {
  blockBytes = std::max(blockBytes, kReportStartBytes);
  FileChecks checks{trust, met};
  const bool read = RetryWhileBusy(
      services,
      [&](std::string& message) {
        return TryRead(services, path, blocks, blockBytes, message, checks);
      },
      "stayed in use by writers for " + ReportWaitText() + "; it was not read.", reason);
  if (again != nullptr) *again = checks.again;
  return read;
}

}  // namespace kestrum
