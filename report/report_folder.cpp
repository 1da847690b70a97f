#include "report/report_folder.h"

#include "console/computer_names.h"
#include "console/file_names.h"
#include "console/folder_listing.h"
#include "console/system_text.h"

namespace kestrum {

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
  return {JoinPath(path, computer + kReportExtension), {}, true};
}

}  // namespace kestrum
