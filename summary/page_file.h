// Writing the summary page so that nobody ever opens half of it: the page is
// written to a new file in the same folder, then moved over the old one in
// one step. A file of that name that is not a page of this program (the
// report itself, say) is never replaced.
#pragma once

#include <string>
#include <string_view>

#include "platform/console_services.h"

namespace kestrum {

struct PageOutcome {
  bool written = false;
  /// Why not, in one sentence naming the file.
  std::string message;
};

/// Writes `page` to `path` (UTF-8). On any failure the file at `path` is as
/// it was and no temporary file is left.
PageOutcome WritePage(ConsoleServices& services, const std::string& path, std::string_view page);

}  // namespace kestrum
