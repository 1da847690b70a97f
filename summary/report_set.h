// The reports a summary reads, from the paths on its command line: a file
// is a shared report (rows of any computer); a folder is a set of
// per-computer reports, every *.csv directly in it; a path whose last part
// has '*' or '?' is the files it matches, each a shared report. Files come
// in the order of the paths, a folder's or a pattern's by name (names that
// differ only in case, on a share that tells them apart, both); whether a
// file reached twice is one file, its identity says as it is read.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "console/file_identity.h"
#include "platform/console_services.h"

namespace kestrum {

struct ReportFile {
  /// As it is opened: as given, or the folder as given and the file's name.
  std::string path;
  /// As the system resolves it.
  std::string full;
  /// The folder it is in, as the system resolves it: its rights, too, say
  /// who may delete or replace the file.
  std::string folder;
  /// The computer whose file it is in a folder of per-computer reports
  /// (ComputerKey of its name); none for a shared report.
  std::optional<std::string> computer;
  /// Found by a folder or a pattern: a file there that cannot be read as a
  /// report is listed as unreadable, not the end of the summary.
  bool listed = false;
  /// Why the file's rows are not counted whoever made it (in a folder of
  /// computers' own files, one whose name is more than a computer's); empty
  /// when they may be.
  std::string refusal;
};

/// The reason for a file in a folder of computers' own files whose name
/// before ".csv" is not a computer's name alone (a copy, a backup).
extern const char kNotOwnReport[];

struct ReportSet {
  std::vector<ReportFile> files;
  /// The paths given.
  std::size_t paths = 0;
  /// Why the paths give no set (a path that names nothing, a folder that
  /// cannot be listed, a pattern without a match), naming the path; empty
  /// when they do.
  std::string message;

  /// What a file the summary writes must keep clear of: the folders read
  /// (full paths), and each pattern's folder (full) and pattern in turn.
  std::vector<std::string> folders;
  std::vector<std::string> patterns;
};

ReportSet ResolveReports(ConsoleServices& services, const std::vector<std::string>& paths);

/// Why the summary's `what` ("page", "CSV") must not be written to `path`:
/// over a report being read (where the file exists, by its identity among
/// the files `read`; else by its path), or into a folder or a pattern being
/// summarised, where the next summary would read it, or over one of
/// `others` (the list, the page) ("list", "page" in turn); empty when it may.
std::string ClashWithReports(ConsoleServices& services, const ReportSet& set, FilesMet& read,
                             const std::string& path, const char* what,
                             std::initializer_list<const std::optional<std::string>*> others);

}  // namespace kestrum
