#include "summary/report_set.h"

#include <set>

#include "console/append.h"
#include "console/file_names.h"
#include "console/folder_listing.h"
#include "console/system_text.h"
#include "platform/text_encoding.h"
#include "report/report_folder.h"
#include "summary/computer_index.h"

namespace kestrum {

namespace {

constexpr std::size_t kExtensionLength = sizeof kReportExtension - 1;

// Names in the order they are read, those that differ only in case (on a
// share that tells them apart) next to each other, both kept.
struct TwinOrder {
  bool operator()(const std::string& a, const std::string& b) const {
    if (NameBefore(a, b)) return true;
    return !NameBefore(b, a) && a < b;
  }
};

class SetBuilder {
 public:
  explicit SetBuilder(ConsoleServices& services) : services_(services) {}

  bool Add(const std::string& path) {
    const std::size_t lastPart = LastPartStart(path);
    const bool pattern = IsPattern(std::string_view(path).substr(lastPart));
    // "*.csv" is in the current folder: listed as ".", opened as written.
    const std::string folder = !pattern ? path : lastPart ? path.substr(0, lastPart) : ".";
    if (!pattern) {
      win::DWORD error = 0;
      const PathKind kind = KindOfPath(services_, path, error);
      if (kind == PathKind::Nothing && EndsWithSeparator(path)) {
        return Fail(
            {"the folder '", path, "' ", SystemFailure(services_, "could not be found", error)});
      }
      // Anything else but a folder is read as a report, which says why it cannot be.
      if (kind != PathKind::Folder) return AddFile(path, std::nullopt, false, {});
    }
    FolderFiles listing = ListFolderFiles(services_, folder);
    if (!listing.listed) {
      return Fail({pattern ? "the folder of '" : "the folder '", path, "' ",
                   SystemFailure(services_, "could not be listed", listing.error)});
    }
    const std::string_view match = std::string_view(path).substr(lastPart);
    std::set<std::string, TwinOrder> names;
    for (std::string& name : listing.names) {
      const bool wanted =
          pattern ? MatchesPattern(name, match)
                  : name.size() > kExtensionLength &&
                        SameName(std::string_view(name).substr(name.size() - kExtensionLength),
                                 kReportExtension);
      if (wanted) names.insert(std::move(name));
    }
    if (pattern) {
      if (names.empty()) return Fail({"no file matches '", path, "'."});
      set_.patterns.push_back(FullPath(services_, folder));
      set_.patterns.emplace_back(match);
    } else {
      set_.folders.push_back(FullPath(services_, folder));
    }
    for (const std::string& name : names) {
      if (pattern) {
        AddFile(path.substr(0, lastPart) + name, std::nullopt, true, set_.patterns.end()[-2]);
      } else {
        const std::string_view stem =
            std::string_view(name).substr(0, name.size() - kExtensionLength);
        AddFile(JoinPath(path, name), ComputerKey(stem), true, set_.folders.back(),
                IsComputerName(stem) ? "" : kNotOwnReport);
      }
    }
    return true;
  }

  ReportSet Take() { return std::move(set_); }
  void Counted() { ++set_.paths; }

 private:
  // `folder`: the folder it was found in (full), or none for a file named.
  bool AddFile(std::string path, std::optional<std::string> computer, bool listed,
               std::string folder, const char* refusal = "") {
    std::string full = FullPath(services_, path);
    // The same path exactly is the same file; any other spelling is told
    // apart by identity as the files are read.
    if (!seen_.insert(full).second) return true;
    if (folder.empty()) {
      folder = full.substr(0, LastPartStart(full));
      if (folder.size() > 3 && EndsWithSeparator(folder)) folder.pop_back();
    }
    set_.files.push_back({std::move(path), std::move(full), std::move(folder), std::move(computer),
                          listed, refusal});
    return true;
  }

  bool Fail(std::initializer_list<std::string_view> parts) {
    Append(set_.message, parts);
    return false;
  }

  ConsoleServices& services_;
  ReportSet set_;
  std::set<std::string> seen_;  // full paths, as spelled
};

}  // namespace

const char kNotOwnReport[] =
    "is not a computer's own report (its name has more than a computer name); its rows were not "
    "counted.";

ReportSet ResolveReports(ConsoleServices& services, const std::vector<std::string>& paths) {
  SetBuilder builder(services);
  for (const std::string& path : paths) {
    builder.Counted();
    if (!builder.Add(path)) {
      ReportSet failed = builder.Take();
      failed.files.clear();
      return failed;
    }
  }
  return builder.Take();
}

std::string ClashWithReports(ConsoleServices& services, const ReportSet& set, FilesMet& read,
                             const std::string& path, const char* what,
                             std::initializer_list<const std::optional<std::string>*> others) {
  const std::string full = FullPath(services, path);
  const std::size_t lastPart = LastPartStart(full);
  // Spelled as FullPath spells folders: "C:\Reports", but "C:\".
  std::string_view parent = std::string_view(full).substr(0, lastPart);
  if (parent.size() > 3 && EndsWithSeparator(parent)) parent.remove_suffix(1);
  std::string message;
  const auto clash = [&](std::initializer_list<std::string_view> parts) {
    Append(message, {"the ", what, " '", path, "' "});
    Append(message, parts);
    return message;
  };
  const auto sameReport = [&](const std::string& report) {
    return clash({"is also the report '", report, "' being summarised; it was left as it was."});
  };
  // Where the file exists, its identity decides, as it did for the reports
  // (another spelling, a short name, a mapped drive, a hard link); where it
  // cannot, its name does.
  bool identified = false;
  {
    const ConsoleHandle existing(
        services,
        services.CreateFileW(Utf8ToUtf16(path).c_str(), 0,
                             win::FILE_SHARE_READ | win::FILE_SHARE_WRITE | win::FILE_SHARE_DELETE,
                             win::OPEN_EXISTING, 0));
    if (existing) {
      const FilesMet::Met met = read.Find(services, existing.Get());
      if (met.first != nullptr) return sameReport(*met.first);
      identified = met.meeting == FilesMet::Meeting::First;
    }
  }
  for (const ReportFile& file : set.files) {
    if (!identified && SameName(full, file.full)) return sameReport(file.path);
  }
  // A folder being read by another spelling of it.
  std::optional<FileIdentity> parentIdentity;
  if (!parent.empty()) parentIdentity = IdentityOfPath(services, std::string(parent));
  const auto inFolder = [&](const std::string& folder) {
    if (SameName(parent, folder)) return true;
    if (!parentIdentity) return false;
    const std::optional<FileIdentity> identity = IdentityOfPath(services, folder);
    return identity && SameIdentity(*parentIdentity, *identity);
  };
  for (const std::string& folder : set.folders) {
    if (inFolder(folder)) {
      return clash({"would be in the folder of reports '", folder,
                    "', where the next summary would read it; it was not written."});
    }
  }
  for (std::size_t i = 0; i + 1 < set.patterns.size(); i += 2) {
    if (inFolder(set.patterns[i]) &&
        MatchesPattern(std::string_view(full).substr(lastPart), set.patterns[i + 1])) {
      return clash({"matches the reports' pattern '", set.patterns[i + 1],
                    "', so the next summary would read it; it was not written."});
    }
  }
  const char* name = "list";
  for (const std::optional<std::string>* other : others) {
    if (*other && SameName(path, **other))
      return clash({"is also the ", name, "; it was left as it was."});
    name = "page";
  }
  return message;
}

}  // namespace kestrum
