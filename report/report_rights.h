// Whether a report's maker and rights let its rows be trusted, judged so
// that what cannot be shown safe is named: a computer's own file made by
// another computer or by a group is not that computer's, and a report, or
// a folder of reports, that anyone but an administrator of its server or a
// named user or group could change, delete or take over could hold anyone's
// rows. Accounts are known by their SIDs, in any language.
#pragma once

#include <string>
#include <vector>

#include "console/file_security.h"

namespace kestrum {

/// Who, besides administrators and named users and groups, may change or
/// delete a report or a folder of reports.
struct FileRights {
  /// The accounts, as the system names them (a SID's text where nothing
  /// names it; the owner as "NAME (owner)"), each once.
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

/// What is judged: the rights that change it differ.
struct Guarded {
  /// The server the file is on (FileServerOf), where names are asked first.
  std::u16string server;
  /// Of a computer's own file, that computer (its key, in upper case): it
  /// may append to its file, and only its own account or an administrator
  /// may have made it. Null for a shared report, which every computer may
  /// append to, and for a folder.
  const std::string* computer = nullptr;
  bool folder = false;
  /// A folder whose files a pattern reads: whoever may add a file there
  /// adds a report.
  bool pattern = false;
  /// A file that only its makers add to (an agent's export): whoever may
  /// append to it adds entries in any device's name.
  bool appendChanges = false;
};

/// Rights that change a report: overwriting it, deleting it, or changing
/// its rights or owner. Appending is every computer's right in a shared
/// report, and its own computer's in a computer's own file.
inline constexpr win::DWORD kChangeRights = win::FILE_WRITE_DATA | win::DELETE | win::WRITE_DAC |
                                            win::WRITE_OWNER | win::GENERIC_WRITE |
                                            win::GENERIC_ALL;
/// Rights on a folder that let a computer delete or replace a file in it
/// (which is then made anew, with a fresh history), or take the folder over.
inline constexpr win::DWORD kFolderChangeRights =
    win::FILE_DELETE_CHILD | win::DELETE | win::WRITE_DAC | win::WRITE_OWNER | win::GENERIC_ALL;
/// On a folder: create a file in it (FILE_ADD_FILE), as generic write does.
inline constexpr win::DWORD kFolderAddRights = win::FILE_WRITE_DATA | win::GENERIC_WRITE;

/// Judges the `security` of what `guarded` describes.
ReportTrust JudgeReport(const FileSecurity& security, AccountNames& names, const Guarded& guarded);

}  // namespace kestrum
