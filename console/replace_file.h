// Writing a file that others open (a page, a spreadsheet) so that nobody
// ever opens half of it: the new bytes go to a new file in the same folder,
// which is then moved over the old one in one step. A file of that name that
// does not begin as this program's files of that kind do (the report itself,
// say) is never replaced.
#pragma once

#include <string>
#include <string_view>

#include "platform/console_services.h"

namespace kestrum {

struct ReplaceOutcome {
  bool written = false;
  /// Why not, in one sentence naming the file.
  std::string message;
};

/// Writes `bytes` to `path` (UTF-8) in place of a missing file or of one that
/// begins with `signature` (or `olderSignature`, as an earlier version
/// wrote it); `what` names the file in messages ("page"). On any failure
/// the file at `path` is as it was and no temporary file is left.
ReplaceOutcome ReplaceOwnFile(ConsoleServices& services, const std::string& path,
                              std::string_view bytes, std::string_view signature, const char* what,
                              std::string_view olderSignature = {});

}  // namespace kestrum
