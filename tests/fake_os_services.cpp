#include "tests/fake_os_services.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace kestrum::testing {

namespace {
std::string Lower(std::string text) {
  for (char& ch : text) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return text;
}

bool IsAbsolute(const std::string& path) {
  return (path.size() >= 3 && path[1] == ':' && path[2] == '\\') ||
         (path.size() >= 2 && path[0] == '\\' && path[1] == '\\');
}
}  // namespace

// --- Seeding ----------------------------------------------------------------

std::string FakeOsServices::RegistryKeyName(const std::string& keyPath, RegistryView view) {
  return (view == RegistryView::Wow32 ? "32|" : "64|") + Lower(keyPath);
}

void FakeOsServices::AddRegistryKey(const std::string& keyPath, RegistryView view) {
  registry_[RegistryKeyName(keyPath, view)];
}

void FakeOsServices::SetRegistryValue(const std::string& keyPath, const std::string& name,
                                      win::DWORD type, const std::string& bytes,
                                      RegistryView view) {
  registry_[RegistryKeyName(keyPath, view)].values[Lower(name)] = {type, bytes};
}

void FakeOsServices::DenyRegistryKey(const std::string& keyPath, RegistryView view) {
  registry_[RegistryKeyName(keyPath, view)].denied = true;
}

void FakeOsServices::AddFile(const std::string& path, const std::string& bytes,
                             win::DWORD attributes) {
  Entry& entry = files_[FileKey(path)];
  entry.bytes = bytes;
  entry.attributes = attributes;
  entry.folder = false;
}

void FakeOsServices::AddFolder(const std::string& path) {
  Entry& entry = files_[FileKey(path)];
  entry.folder = true;
  entry.attributes = win::FILE_ATTRIBUTE_DIRECTORY;
}

void FakeOsServices::Remove(const std::string& path) { files_.erase(FileKey(path)); }

void FakeOsServices::HoldOpen(const std::string& path) { files_.at(FileKey(path)).heldByOther = true; }

void FakeOsServices::Release(const std::string& path) { files_.at(FileKey(path)).heldByOther = false; }

void FakeOsServices::FailOpens(const std::string& path, std::vector<win::DWORD> errors) {
  auto& failures = files_.at(FileKey(path)).scriptedOpenFailures;
  failures.insert(failures.end(), errors.begin(), errors.end());
}

void FakeOsServices::FailNextRead(win::DWORD error) { readFailures_.push_back(error); }

// --- Observation ------------------------------------------------------------

void FakeOsServices::ClearRecord() {
  calls.clear();
  regOpens.clear();
  regQueries.clear();
  createFiles.clear();
  accessPaths.clear();
  setAttributesPaths.clear();
  sleeps.clear();
  messageBoxes.clear();
  commonControls.clear();
}

int FakeOsServices::CallCount(const std::string& name) const {
  return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}

bool FakeOsServices::Exists(const std::string& path) const {
  return files_.count(FileKey(path)) != 0;
}

std::string FakeOsServices::Contents(const std::string& path) const {
  return files_.at(FileKey(path)).bytes;
}

win::DWORD FakeOsServices::Attributes(const std::string& path) const {
  return files_.at(FileKey(path)).attributes;
}

std::string FakeOsServices::FullPath(const std::string& path) const {
  std::string joined = path;
  std::replace(joined.begin(), joined.end(), '/', '\\');
  if (!IsAbsolute(joined)) {
    joined = (!joined.empty() && joined[0] == '\\') ? currentDirectory_.substr(0, 2) + joined
                                                    : currentDirectory_ + "\\" + joined;
  }
  // Resolve "." and ".." segments below the root ("C:" or "\\server\share").
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= joined.size()) {
    const std::size_t end = std::min(joined.find('\\', start), joined.size());
    segments.push_back(joined.substr(start, end - start));
    start = end + 1;
  }
  const std::size_t rootSegments = joined[0] == '\\' ? 4 : 1;
  std::vector<std::string> resolved(segments.begin(),
                                    segments.begin() + std::min(rootSegments, segments.size()));
  for (std::size_t i = resolved.size(); i < segments.size(); ++i) {
    if (segments[i] == "..") {
      if (resolved.size() > rootSegments) resolved.pop_back();
    } else if (segments[i] != "." && !(segments[i].empty() && i + 1 < segments.size())) {
      resolved.push_back(segments[i]);
    }
  }
  std::string full;
  for (std::size_t i = 0; i < resolved.size(); ++i) full += (i ? "\\" : "") + resolved[i];
  if (resolved.size() == rootSegments) full += "\\";
  return full;
}

std::string FakeOsServices::FileKey(const std::string& path) const {
  std::string full = Lower(FullPath(path));
  while (full.size() > 3 && full.back() == '\\') full.pop_back();
  return full;
}

void FakeOsServices::Record(const std::string& call) {
  calls.push_back(call);
  if (afterCall) afterCall(call);
}

bool FakeOsServices::SharingConflict(const std::string& key, win::DWORD access,
                                     win::DWORD shareMode) const {
  for (const auto& [handle, open] : openFiles_) {
    if (open.key != key) continue;
    const bool theyRefuseUs =
        ((access & win::GENERIC_READ) && !(open.shareMode & win::FILE_SHARE_READ)) ||
        ((access & win::GENERIC_WRITE) && !(open.shareMode & win::FILE_SHARE_WRITE));
    const bool weRefuseThem =
        ((open.access & win::GENERIC_READ) && !(shareMode & win::FILE_SHARE_READ)) ||
        ((open.access & win::GENERIC_WRITE) && !(shareMode & win::FILE_SHARE_WRITE));
    if (theyRefuseUs || weRefuseThem) return true;
  }
  return false;
}

// --- Registry ---------------------------------------------------------------

win::LONG FakeOsServices::RegOpenKeyExA(win::HKEY key, const char* subKey, win::DWORD options,
                                        win::REGSAM access, win::HKEY* result) {
  regOpens.push_back({key, subKey, options, access});
  win::LONG status = static_cast<win::LONG>(win::ERROR_FILE_NOT_FOUND);
  const RegistryView view =
      (access & win::KEY_WOW64_32KEY) ? RegistryView::Wow32 : RegistryView::Native;
  const auto found = registry_.find(RegistryKeyName(subKey, view));
  if (key == win::HKEY_LOCAL_MACHINE && found != registry_.end()) {
    if (found->second.denied) {
      status = static_cast<win::LONG>(win::ERROR_ACCESS_DENIED);
    } else {
      const auto handle = reinterpret_cast<win::HKEY>(nextHandle_++);
      openKeys_[handle] = found->first;
      *result = handle;
      status = win::ERROR_SUCCESS;
    }
  }
  Record("RegOpenKeyExA");
  return status;
}

win::LONG FakeOsServices::RegQueryValueExA(win::HKEY key, const char* valueName,
                                           win::DWORD* reserved, win::DWORD* type,
                                           win::BYTE* data, win::DWORD* dataSize) {
  regQueries.push_back({valueName, reserved != nullptr, type != nullptr, *dataSize});
  win::LONG status = win::ERROR_SUCCESS;
  const auto open = openKeys_.find(key);
  if (open == openKeys_.end()) {
    status = static_cast<win::LONG>(win::ERROR_INVALID_HANDLE);
  } else {
    const auto& values = registry_.at(open->second).values;
    const auto value = values.find(Lower(valueName));
    if (value == values.end()) {
      status = static_cast<win::LONG>(win::ERROR_FILE_NOT_FOUND);
    } else {
      const std::string& bytes = value->second.second;
      // Junk beyond what is returned, so that reading past it shows.
      std::memset(data, 'J', *dataSize);
      if (bytes.size() > *dataSize) {
        status = static_cast<win::LONG>(win::ERROR_MORE_DATA);
      } else {
        std::memcpy(data, bytes.data(), bytes.size());
        if (type != nullptr) *type = value->second.first;
      }
      *dataSize = static_cast<win::DWORD>(bytes.size());
    }
  }
  Record("RegQueryValueExA");
  return status;
}

win::LONG FakeOsServices::RegCloseKey(win::HKEY key) {
  const bool known = openKeys_.erase(key) != 0;
  Record("RegCloseKey");
  return known ? win::ERROR_SUCCESS : static_cast<win::LONG>(win::ERROR_INVALID_HANDLE);
}

// --- Files ------------------------------------------------------------------

int FakeOsServices::Access(const char* path, int /*mode*/) {
  accessPaths.push_back(path);
  const bool exists = *path != '\0' && Exists(path);
  Record("_access");
  return exists ? 0 : -1;
}

win::BOOL FakeOsServices::SetFileAttributesA(const char* path, win::DWORD attributes) {
  setAttributesPaths.push_back(path);
  const auto found = files_.find(FileKey(path));
  if (found != files_.end()) {
    found->second.attributes =
        attributes | (found->second.folder ? win::FILE_ATTRIBUTE_DIRECTORY : 0);
  } else {
    lastError_ = win::ERROR_FILE_NOT_FOUND;
  }
  Record("SetFileAttributesA");
  return found != files_.end() ? win::TRUE : win::FALSE;
}

win::DWORD FakeOsServices::GetFullPathNameA(const char* path, win::DWORD bufferLength,
                                            char* buffer, char** filePart) {
  win::DWORD result = 0;
  if (*path == '\0') {
    lastError_ = win::ERROR_INVALID_NAME;
  } else {
    const std::string full = FullPath(path);
    if (full.size() + 1 > bufferLength) {
      result = static_cast<win::DWORD>(full.size() + 1);
    } else {
      std::memcpy(buffer, full.c_str(), full.size() + 1);
      if (filePart != nullptr) *filePart = buffer + full.rfind('\\') + 1;
      result = static_cast<win::DWORD>(full.size());
    }
  }
  Record("GetFullPathNameA");
  return result;
}

win::BOOL FakeOsServices::GetVolumeInformationA(const char* /*rootPath*/) {
  if (!volumeAvailable_) lastError_ = win::ERROR_NOT_READY;
  Record("GetVolumeInformationA");
  return volumeAvailable_ ? win::TRUE : win::FALSE;
}

win::HANDLE FakeOsServices::CreateFileA(const char* path, win::DWORD access,
                                        win::DWORD shareMode, win::SECURITY_ATTRIBUTES* security,
                                        win::DWORD disposition, win::DWORD flagsAndAttributes,
                                        win::HANDLE /*templateFile*/) {
  createFiles.push_back({path, access, shareMode, security != nullptr,
                         security != nullptr && security->bInheritHandle != 0, disposition,
                         flagsAndAttributes});
  const std::string key = FileKey(path);
  win::HANDLE handle = win::INVALID_HANDLE_VALUE;
  auto found = files_.find(key);
  if (found != files_.end() && !found->second.scriptedOpenFailures.empty()) {
    lastError_ = found->second.scriptedOpenFailures.front();
    found->second.scriptedOpenFailures.pop_front();
  } else if (found == files_.end() && disposition == win::OPEN_EXISTING) {
    lastError_ = win::ERROR_FILE_NOT_FOUND;
  } else if (found != files_.end() && found->second.folder) {
    lastError_ = win::ERROR_ACCESS_DENIED;
  } else if (found != files_.end() && (access & win::GENERIC_WRITE) &&
             (found->second.attributes & win::FILE_ATTRIBUTE_READONLY)) {
    lastError_ = win::ERROR_ACCESS_DENIED;
  } else if (found != files_.end() &&
             (found->second.heldByOther || SharingConflict(key, access, shareMode))) {
    lastError_ = win::ERROR_SHARING_VIOLATION;
  } else {
    if (found == files_.end()) {
      found = files_.emplace(key, Entry{}).first;
      found->second.attributes = win::FILE_ATTRIBUTE_ARCHIVE;
    } else if (disposition == win::CREATE_ALWAYS) {
      found->second.bytes.clear();
    }
    handle = reinterpret_cast<win::HANDLE>(nextHandle_++);
    openFiles_[handle] = OpenFile{key, 0, access, shareMode};
    lastError_ = 0;
  }
  Record("CreateFileA");
  return handle;
}

win::BOOL FakeOsServices::ReadFile(win::HANDLE file, void* buffer, win::DWORD bytesToRead,
                                   win::DWORD* bytesRead) {
  win::BOOL ok = win::FALSE;
  *bytesRead = 0;
  const auto open = openFiles_.find(file);
  if (open == openFiles_.end()) {
    lastError_ = win::ERROR_INVALID_HANDLE;
  } else if (!readFailures_.empty()) {
    lastError_ = readFailures_.front();
    readFailures_.pop_front();
  } else {
    const std::string& bytes = files_.at(open->second.key).bytes;
    const std::size_t available = bytes.size() - std::min(bytes.size(), open->second.position);
    const std::size_t count = std::min<std::size_t>(available, bytesToRead);
    std::memcpy(buffer, bytes.data() + open->second.position, count);
    open->second.position += count;
    *bytesRead = static_cast<win::DWORD>(count);
    ok = win::TRUE;
  }
  Record("ReadFile");
  return ok;
}

win::BOOL FakeOsServices::CloseHandle(win::HANDLE handle) {
  const bool known = openFiles_.erase(handle) != 0;
  if (!known) lastError_ = win::ERROR_INVALID_HANDLE;
  Record("CloseHandle");
  return known ? win::TRUE : win::FALSE;
}

// --- Time, error mode, user interface, code page ----------------------------

void FakeOsServices::Sleep(win::DWORD milliseconds) {
  sleeps.push_back(milliseconds);
  Record("Sleep");
}

win::UINT FakeOsServices::SetErrorMode(win::UINT mode) {
  const win::UINT previous = errorMode;
  errorMode = mode;
  Record("SetErrorMode");
  return previous;
}

int FakeOsServices::MessageBoxA(win::HWND owner, const char* text, const char* caption,
                                win::UINT type) {
  messageBoxes.push_back({owner, text, caption, type});
  Record("MessageBoxA");
  return 1;  // IDOK
}

win::BOOL FakeOsServices::InitCommonControlsEx(const win::INITCOMMONCONTROLSEX* controls) {
  commonControls.push_back(*controls);
  Record("InitCommonControlsEx");
  return win::TRUE;
}

bool FakeOsServices::IsDBCSLeadByte(win::BYTE byte) {
  // Code page 932's lead bytes; 1252 has none.
  return codePage_ == 932 && ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC));
}

}  // namespace kestrum::testing
