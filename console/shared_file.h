// Reading a file that others may be writing: opened with read and write
// sharing (and delete, so that a page can be replaced meanwhile), never
// created, and refused unless it is a file on a disk.
#pragma once

#include <string>

#include "platform/console_services.h"

namespace kestrum {

/// The open handle, or an invalid one with the system's error in `error`;
/// `more` adds to the access asked (READ_CONTROL, to read its rights).
ConsoleHandle OpenShared(ConsoleServices& services, const std::string& path, win::DWORD& error,
                         win::DWORD more = 0);

struct SharedRead {
  std::string bytes;
  /// The file holds more than was read.
  bool more = false;
  /// Empty when read; else what went wrong, as the end of a sentence that
  /// begins with the file's name ("could not be opened (2: ...).").
  std::string error;
  win::DWORD code = 0;
};

/// Reads at most `maxBytes` from the start of the file at `path` (UTF-8).
SharedRead ReadSharedFile(ConsoleServices& services, const std::string& path, std::size_t maxBytes);

/// Reads up to `size` bytes into `buffer` until it is full or the file ends;
/// false on a failed read (its error in `code`).
bool ReadFull(ConsoleServices& services, win::HANDLE file, char* buffer, std::size_t size,
              std::size_t& got, win::DWORD& code);

}  // namespace kestrum
