#include "console/folder_listing.h"

#include "console/file_names.h"
#include "platform/text_encoding.h"

namespace kestrum {

PathKind KindOfPath(ConsoleServices& services, const std::string& path, win::DWORD& error) {
  const win::DWORD attributes = services.GetFileAttributesW(Utf8ToUtf16(path).c_str());
  if (attributes == win::INVALID_FILE_ATTRIBUTES) {
    error = services.GetLastError();
    return PathKind::Nothing;
  }
  return attributes & win::FILE_ATTRIBUTE_DIRECTORY ? PathKind::Folder : PathKind::File;
}

FolderFiles ListFolderFiles(ConsoleServices& services, const std::string& folder) {
  FolderFiles files;
  win::WIN32_FIND_DATAW entry{};
  const ConsoleHandle find(
      services, services.FindFirstFileW(Utf8ToUtf16(JoinPath(folder, "*")).c_str(), &entry),
      &ConsoleServices::FindClose);
  if (!find) {
    files.error = services.GetLastError();
    // A share's empty root may answer so: a folder with no files.
    files.listed = files.error == win::ERROR_FILE_NOT_FOUND;
    return files;
  }
  do {
    if (entry.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY) continue;
    std::size_t length = 0;
    while (length < win::MAX_PATH && entry.cFileName[length] != u'\0') ++length;
    files.names.push_back(Utf16ToUtf8(std::u16string_view(entry.cFileName, length)));
  } while (services.FindNextFileW(find.Get(), &entry));
  files.error = services.GetLastError();
  files.listed = files.error == win::ERROR_NO_MORE_FILES;
  return files;
}

std::string FullPath(ConsoleServices& services, const std::string& path) {
  const std::u16string wide = Utf8ToUtf16(path);
  std::u16string full(win::MAX_PATH, u'\0');
  win::DWORD length =
      services.GetFullPathNameW(wide.c_str(), static_cast<win::DWORD>(full.size()), full.data());
  if (length >= full.size()) {
    full.resize(length);
    length =
        services.GetFullPathNameW(wide.c_str(), static_cast<win::DWORD>(full.size()), full.data());
  }
  if (length == 0 || length >= full.size()) return path;
  full.resize(length);
  std::string text = Utf16ToUtf8(full);
  // "C:\Reports\" and "C:\Reports" are one folder; "C:\" keeps its separator.
  while (text.size() > 3 && EndsWithSeparator(text)) text.pop_back();
  return text;
}

}  // namespace kestrum
