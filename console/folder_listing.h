// What a path names on the system, a folder's files, and a path made
// absolute: the console program's view of folders.
#pragma once

#include <string>
#include <vector>

#include "platform/console_services.h"

namespace kestrum {

enum class PathKind { Nothing, File, Folder };

/// What `path` (UTF-8) names; for Nothing, the system's error in `error`.
PathKind KindOfPath(ConsoleServices& services, const std::string& path, win::DWORD& error);

struct FolderFiles {
  bool listed = false;
  /// The system's error when not listed.
  win::DWORD error = 0;
  /// The names of the files directly in the folder, in no order.
  std::vector<std::string> names;
};

/// The files (not the folders) directly in `folder` (UTF-8).
FolderFiles ListFolderFiles(ConsoleServices& services, const std::string& folder);

/// `path` made absolute as the system resolves it, without a separator at
/// the end; `path` itself when the system cannot.
std::string FullPath(ConsoleServices& services, const std::string& path);

}  // namespace kestrum
