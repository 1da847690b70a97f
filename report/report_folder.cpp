#include "report/report_folder.h"

#include "console/file_names.h"
#include "console/folder_listing.h"
#include "console/system_text.h"

namespace kestrum {

namespace {

// Windows opens the device whatever extension follows, and drops spaces
// before the dot.
bool IsDeviceName(std::string_view name) {
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  if (base.size() == 4 && base[3] >= '1' && base[3] <= '9') {
    base.remove_suffix(1);
    return SameName(base, "COM") || SameName(base, "LPT");
  }
  for (const char* device : {"CON", "PRN", "AUX", "NUL"}) {
    if (SameName(base, device)) return true;
  }
  return false;
}

}  // namespace

bool UsableFileName(std::string_view name) {
  if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
  if (IsDeviceName(name)) return false;
  for (const char ch : name) {
    if (static_cast<unsigned char>(ch) < 0x20 ||
        std::string_view("\\/:*?\"<>|").find(ch) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

ReportTarget ReportTargetFor(ConsoleServices& services, const std::string& path,
                             const std::string& computer) {
  win::DWORD error = 0;
  const PathKind kind = KindOfPath(services, path, error);
  if (kind != PathKind::Folder && !EndsWithSeparator(path)) return {path, {}};
  if (kind != PathKind::Folder) {
    return {{},
            "the report folder '" + path + "' " +
                SystemFailure(services, "could not be found", error) +
                " It is never created; nothing was written."};
  }
  // The name comes from the system; still, it must not lead out of the folder.
  if (!UsableFileName(computer)) {
    return {{},
            "this computer's name '" + computer +
                "' cannot name a file, so it has no report in the folder '" + path +
                "'; nothing was written."};
  }
  return {JoinPath(path, computer + kReportExtension), {}};
}

}  // namespace kestrum
