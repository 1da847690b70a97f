#include "summary/report_set.h"

#include <algorithm>
#include <unordered_set>

#include "console/file_names.h"
#include "console/folder_listing.h"
#include "console/system_text.h"
#include "report/report_folder.h"
#include "summary/fleet.h"

namespace kestrum {

namespace {

std::string Folded(std::string text) {
  for (char& ch : text) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return text;
}

bool HasReportExtension(const std::string& name) {
  const std::size_t length = sizeof kReportExtension - 1;
  return name.size() > length &&
         SameName(std::string_view(name).substr(name.size() - length), kReportExtension);
}

class SetBuilder {
 public:
  explicit SetBuilder(ConsoleServices& services) : services_(services) {}

  bool Add(const std::string& path) {
    const std::size_t lastPart = LastPartStart(path);
    if (IsPattern(std::string_view(path).substr(lastPart))) return AddPattern(path, lastPart);
    win::DWORD error = 0;
    const PathKind kind = KindOfPath(services_, path, error);
    if (kind == PathKind::Folder) return AddFolder(path);
    if (kind == PathKind::Nothing && EndsWithSeparator(path)) {
      return Fail("the folder '" + path + "' " +
                  SystemFailure(services_, "could not be found", error));
    }
    // Anything else is read as a report, which says why it cannot be.
    AddFile(path, std::nullopt, false);
    return true;
  }

  ReportSet Take() { return std::move(set_); }

 private:
  bool AddFolder(const std::string& path) {
    FolderFiles listing = ListFolderFiles(services_, path);
    if (!listing.listed) {
      return Fail("the folder '" + path + "' " +
                  SystemFailure(services_, "could not be listed", listing.error));
    }
    set_.folders.push_back(FullPath(services_, path));
    std::vector<std::string>& names = listing.names;
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& name) { return !HasReportExtension(name); }),
                names.end());
    std::sort(names.begin(), names.end(), NameBefore);
    for (const std::string& name : names) {
      AddFile(
          JoinPath(path, name),
          ComputerKey(std::string_view(name).substr(0, name.size() - sizeof kReportExtension + 1)),
          true);
    }
    return true;
  }

  bool AddPattern(const std::string& path, std::size_t lastPart) {
    const std::string folder = path.substr(0, lastPart);
    const std::string pattern = path.substr(lastPart);
    // "reports*.csv" is in the current folder: listed as ".", opened as written.
    FolderFiles listing = ListFolderFiles(services_, folder.empty() ? "." : folder);
    if (!listing.listed) {
      return Fail("the folder of '" + path + "' " +
                  SystemFailure(services_, "could not be listed", listing.error));
    }
    set_.patterns.push_back({FullPath(services_, folder.empty() ? "." : folder), pattern});
    std::vector<std::string>& names = listing.names;
    names.erase(
        std::remove_if(names.begin(), names.end(),
                       [&](const std::string& name) { return !MatchesPattern(name, pattern); }),
        names.end());
    if (names.empty()) return Fail("no file matches '" + path + "'.");
    std::sort(names.begin(), names.end(), NameBefore);
    for (const std::string& name : names) AddFile(folder + name, std::nullopt, true);
    return true;
  }

  void AddFile(std::string path, std::optional<std::string> owner, bool listed) {
    std::string full = FullPath(services_, path);
    if (!seen_.insert(Folded(full)).second) return;
    set_.files.push_back({std::move(path), std::move(owner), listed});
    set_.fullPaths.push_back(std::move(full));
  }

  bool Fail(std::string message) {
    set_.message = std::move(message);
    return false;
  }

  ConsoleServices& services_;
  ReportSet set_;
  std::unordered_set<std::string> seen_;
};

}  // namespace

ReportSet ResolveReports(ConsoleServices& services, const std::vector<std::string>& paths) {
  SetBuilder builder(services);
  for (const std::string& path : paths) {
    if (!builder.Add(path)) {
      ReportSet failed = builder.Take();
      failed.files.clear();
      return failed;
    }
  }
  return builder.Take();
}

std::string ClashWithReports(ConsoleServices& services, const ReportSet& set,
                             const std::string& path, const char* what) {
  const std::string full = FullPath(services, path);
  const std::string_view folder = std::string_view(full).substr(0, LastPartStart(full));
  const std::string_view name = std::string_view(full).substr(LastPartStart(full));
  const auto sameFolder = [&](const std::string& other) {
    // "C:\Reports\x" lies in "C:\Reports"; the root "C:\" keeps its separator.
    return SameName(folder, EndsWithSeparator(other) ? other : other + '\\');
  };
  const std::string start = std::string("the ") + what + " '" + path + "' ";
  for (const std::string& report : set.fullPaths) {
    if (SameName(full, report))
      return start + "is also the report '" + report + "' being summarised; it was left as it was.";
  }
  for (const std::string& summarised : set.folders) {
    if (sameFolder(summarised)) {
      return start + "would be in the folder of reports '" + summarised +
             "', where the next summary would read it; it was not written.";
    }
  }
  for (const ReportSet::Pattern& pattern : set.patterns) {
    if (sameFolder(pattern.folder) && MatchesPattern(name, pattern.pattern)) {
      return start + "matches the reports' pattern '" + pattern.pattern +
             "', so the next summary would read it; it was not written.";
    }
  }
  return {};
}

}  // namespace kestrum
