// In-memory operating system for tests: a registry of typed byte values in
// two views, a file system with files, folders, attributes and files held
// open by others, failures scripted per attempt, a clock that records pauses
// instead of sleeping, and a record of every call.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/os_services.h"

namespace kestrum::testing {

class FakeOsServices : public OsServices {
 public:
  enum class RegistryView { Native, Wow32 };

  // --- Seeding --------------------------------------------------------------
  /// A value under HKEY_LOCAL_MACHINE; the key is made if missing.
  void SetRegistryValue(const std::string& keyPath, const std::string& name, win::DWORD type,
                        const std::string& bytes, RegistryView view = RegistryView::Wow32);
  void AddRegistryKey(const std::string& keyPath, RegistryView view = RegistryView::Wow32);
  /// The key exists but refuses to be opened.
  void DenyRegistryKey(const std::string& keyPath, RegistryView view = RegistryView::Wow32);

  void AddFile(const std::string& path, const std::string& bytes,
               win::DWORD attributes = win::FILE_ATTRIBUTE_ARCHIVE);
  void AddFolder(const std::string& path);
  void Remove(const std::string& path);
  /// Another process holds the file open without sharing until Release.
  void HoldOpen(const std::string& path);
  void Release(const std::string& path);
  /// The next opens of the existing `path` fail with these errors, one per attempt.
  void FailOpens(const std::string& path, std::vector<win::DWORD> errors);
  void FailNextRead(win::DWORD error);
  void SetVolumeAvailable(bool available) { volumeAvailable_ = available; }
  void SetCurrentDirectory(const std::string& path) { currentDirectory_ = path; }
  /// 1252 (single-byte) or 932 (double-byte).
  void SetCodePage(int codePage) { codePage_ = codePage; }
  /// Runs after every call, with the call's name: for changes mid-run.
  std::function<void(const std::string& call)> afterCall;

  // --- Observation ----------------------------------------------------------
  struct RegOpenCall {
    win::HKEY root;
    std::string subKey;
    win::DWORD options;
    win::REGSAM access;
  };
  struct RegQueryCall {
    std::string valueName;
    bool reservedGiven;
    bool typeRequested;
    win::DWORD sizeIn;
  };
  struct CreateFileCall {
    std::string path;
    win::DWORD access;
    win::DWORD shareMode;
    bool securityGiven;
    bool inheritHandle;
    win::DWORD disposition;
    win::DWORD flagsAndAttributes;
  };
  struct MessageBoxCall {
    win::HWND owner;
    std::string text;
    std::string caption;
    win::UINT type;
  };

  std::vector<std::string> calls;
  std::vector<RegOpenCall> regOpens;
  std::vector<RegQueryCall> regQueries;
  std::vector<CreateFileCall> createFiles;
  std::vector<std::string> accessPaths;
  std::vector<std::string> setAttributesPaths;
  std::vector<win::DWORD> sleeps;
  std::vector<MessageBoxCall> messageBoxes;
  std::vector<win::INITCOMMONCONTROLSEX> commonControls;
  win::UINT errorMode = 0;

  /// Forgets what was recorded, for long runs such as benchmarks.
  void ClearRecord();

  int OpenKeyCount() const { return static_cast<int>(openKeys_.size()); }
  int OpenHandleCount() const { return static_cast<int>(openFiles_.size()); }
  int CallCount(const std::string& name) const;
  bool Exists(const std::string& path) const;
  std::string Contents(const std::string& path) const;
  win::DWORD Attributes(const std::string& path) const;
  /// The absolute, resolved form of a path, as GetFullPathNameA gives it.
  std::string FullPath(const std::string& path) const;

  // --- OsServices -----------------------------------------------------------
  win::LONG RegOpenKeyExA(win::HKEY key, const char* subKey, win::DWORD options,
                          win::REGSAM access, win::HKEY* result) override;
  win::LONG RegQueryValueExA(win::HKEY key, const char* valueName, win::DWORD* reserved,
                             win::DWORD* type, win::BYTE* data, win::DWORD* dataSize) override;
  win::LONG RegCloseKey(win::HKEY key) override;
  int Access(const char* path, int mode) override;
  win::BOOL SetFileAttributesA(const char* path, win::DWORD attributes) override;
  win::DWORD GetFullPathNameA(const char* path, win::DWORD bufferLength, char* buffer,
                              char** filePart) override;
  win::BOOL GetVolumeInformationA(const char* rootPath) override;
  win::HANDLE CreateFileA(const char* path, win::DWORD access, win::DWORD shareMode,
                          win::SECURITY_ATTRIBUTES* security, win::DWORD disposition,
                          win::DWORD flagsAndAttributes, win::HANDLE templateFile) override;
  win::BOOL ReadFile(win::HANDLE file, void* buffer, win::DWORD bytesToRead,
                     win::DWORD* bytesRead) override;
  win::BOOL CloseHandle(win::HANDLE handle) override;
  win::DWORD GetLastError() override { return lastError_; }
  void Sleep(win::DWORD milliseconds) override;
  win::UINT SetErrorMode(win::UINT mode) override;
  int MessageBoxA(win::HWND owner, const char* text, const char* caption,
                  win::UINT type) override;
  win::BOOL InitCommonControlsEx(const win::INITCOMMONCONTROLSEX* controls) override;
  bool IsDBCSLeadByte(win::BYTE byte) override;

 private:
  struct RegistryKey {
    std::map<std::string, std::pair<win::DWORD, std::string>> values;
    bool denied = false;
  };
  struct Entry {
    std::string bytes;
    win::DWORD attributes = win::FILE_ATTRIBUTE_ARCHIVE;
    bool folder = false;
    bool heldByOther = false;
    std::deque<win::DWORD> scriptedOpenFailures;
  };
  struct OpenFile {
    std::string key;
    std::size_t position = 0;
    win::DWORD access = 0;
    win::DWORD shareMode = 0;
  };

  static std::string RegistryKeyName(const std::string& keyPath, RegistryView view);
  std::string FileKey(const std::string& path) const;
  void Record(const std::string& call);
  bool SharingConflict(const std::string& key, win::DWORD access, win::DWORD shareMode) const;

  std::map<std::string, RegistryKey> registry_;
  std::map<win::HKEY, std::string> openKeys_;
  std::map<std::string, Entry> files_;
  std::map<win::HANDLE, OpenFile> openFiles_;
  std::deque<win::DWORD> readFailures_;
  std::uintptr_t nextHandle_ = 0x1000;
  win::DWORD lastError_ = 0;
  bool volumeAvailable_ = true;
  std::string currentDirectory_ = "C:\\Work\\Current";
  int codePage_ = 1252;
};

}  // namespace kestrum::testing
