#include "summary/read_reports.h"

#include <set>
#include <utility>

#include "console/file_names.h"
#include "console/file_security.h"
#include "console/system_text.h"
#include "platform/text_encoding.h"

namespace kestrum {

FileRights FolderRights(ConsoleServices& services, const std::string& folder, bool pattern,
                        AccountNames& names) {
  const ConsoleHandle handle(
      services,
      services.CreateFileW(Utf8ToUtf16(folder).c_str(), win::READ_CONTROL,
                           win::FILE_SHARE_READ | win::FILE_SHARE_WRITE | win::FILE_SHARE_DELETE,
                           win::OPEN_EXISTING, win::FILE_FLAG_BACKUP_SEMANTICS));
  if (!handle) {
    FileRights rights;
    rights.error = "its rights could not be read (" +
                   ErrorText(SystemErrorInfo(services, services.GetLastError())) + ").";
    return rights;
  }
  Guarded guarded;
  guarded.server = FileServerOf(folder);
  guarded.folder = true;
  guarded.pattern = pattern;
  return JudgeReport(ReadFileSecurity(services, handle.Get()), names, guarded).rights;
}

ReportsRead ReadReports(ConsoleServices& services, const ReportSet& reports, FleetTally& tally,
                        AgentResults& agents, RefusedRows& refused, std::size_t blockBytes) {
  ReportsRead outcome;
  AccountNames names(services);
  // One wait for all the files: a file held without sharing costs the run
  // a minute at most, however many there are.
  ReportReading run{names, &outcome.files, &refused, std::nullopt, blockBytes, &agents};
  // By folder, and whether a pattern read it: a pattern's folder is judged
  // for who may add files too.
  std::set<std::pair<std::string, bool>> foldersJudged;
  for (const ReportFile& file : reports.files) {
    ReportToRead toRead{&file.path, {FileServerOf(file.full), nullptr, false}, nullptr};
    if (file.computer) toRead.guarded.computer = &*file.computer;
    if (!file.refusal.empty()) toRead.refusal = &file.refusal;
    tally.BeginFile(file.path, file.computer);
    agents.BeginFile(file.path);
    refused.BeginFile(file.computer ? &*file.computer : nullptr);
    ReportReadOutcome read = ReadReportRows(services, toRead, run, tally);
    // A file counts whole or not at all: one that failed halfway must not
    // have set its computers' latest answers.
    if (read.read == ReportRead::Counted) {
      tally.EndFile();
      agents.EndFile();
    } else {
      tally.DiscardFile();
      agents.DiscardFile();
    }
    switch (read.read) {
      case ReportRead::Again:  // the same file by another path: counted once
        break;
      case ReportRead::Counted:
        ++outcome.read;
        if (!file.computer && !read.other) tally.SharedReportRead();
        if (!read.rights.Sound()) tally.AddRights(file.path, std::move(read.rights));
        // Found in a folder, but not a computer's own: matched by a pattern.
        if (const bool pattern = file.listed && !file.computer;
            foldersJudged.emplace(file.folder, pattern).second) {
          FileRights folder = FolderRights(services, file.folder, pattern, names);
          if (!folder.Sound()) tally.AddRights(JoinPath(file.folder, ""), std::move(folder));
        }
        break;
      case ReportRead::Refused:
        refused.EndFile(file.path, read.reason);
        tally.AddUnreadableFile(file.path, std::move(read.reason));
        break;
      case ReportRead::Busy:
        // Listed and the summary goes on: a file held by someone else must
        // not stop the fleet's answer, nor pass for read.
        tally.AddUnreadableFile(file.path, std::move(read.reason));
        break;
      case ReportRead::Failed:
        if (!file.listed) {
          outcome.refusal = std::move(read.message);
          return outcome;
        }
        // Found in a folder or by a pattern: listed and counted, never lost.
        tally.AddUnreadableFile(file.path, std::move(read.reason));
        break;
    }
    if (read.read != ReportRead::Refused) refused.DiscardFile();
  }
  return outcome;
}

}  // namespace kestrum
