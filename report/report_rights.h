// Whether a report's maker and rights let its rows be trusted: a computer's
// own file made by another computer is not that computer's, and a report
// that broad groups or computers may overwrite, delete, or take over could
// hold anyone's rows. Accounts are known by their SIDs, in any language.
#pragma once

#include <string>
#include <vector>

#include "console/file_security.h"

namespace kestrum {

/// Who, besides administrators, may change or delete a report.
struct FileRights {
  /// The accounts, as the system names them, each once.
  std::vector<std::string> accounts;
  /// Why the rights could not be read, as the end of a sentence; empty
  /// when they were.
  std::string error;
  bool Sound() const { return accounts.empty() && error.empty(); }
};

struct ReportTrust {
  /// Why the file's rows must not be counted, as the end of a sentence that
  /// begins with its name; empty when they may.
  std::string refusal;
  FileRights rights;
};

/// What the rights to ask of an entry mean: overwriting, deleting, or
/// changing the file's rights or owner.
inline constexpr win::DWORD kChangeRights = win::FILE_WRITE_DATA | win::DELETE | win::WRITE_DAC |
                                            win::WRITE_OWNER | win::GENERIC_WRITE |
                                            win::GENERIC_ALL;

/// Judges a file's `security`. `computer`, for a file of a folder of
/// computers' own reports, is the computer it belongs to (its key, in upper
/// case); null for a shared report, which any computer may append to.
ReportTrust JudgeReport(const FileSecurity& security, AccountNames& names,
                        const std::string* computer);

}  // namespace kestrum
