#include "tests/win32/scratch.h"

#include "check/engine_path.h"

#include <windows.h>

#include <stdexcept>

namespace kestrum::testing {

namespace {
void RemoveTree(const std::string& path) {
  WIN32_FIND_DATAA found;
  HANDLE search = ::FindFirstFileA((path + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string child = path + "\\" + name;
      ::SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        ::DeleteFileA(child.c_str());
      }
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
  }
  ::RemoveDirectoryA(path.c_str());
}
}  // namespace

ScratchFolder::ScratchFolder() {
  char temp[MAX_PATH];
  ::GetTempPathA(MAX_PATH, temp);
  char name[MAX_PATH];
  ::GetTempFileNameA(temp, "ks", 0, name);  // reserves a unique name as a file
  ::DeleteFileA(name);
  path_ = name;
  if (!::CreateDirectoryA(path_.c_str(), nullptr)) throw std::runtime_error("no scratch folder");
}

ScratchFolder::~ScratchFolder() { RemoveTree(path_); }

std::string ScratchFolder::Write(const std::string& name, const std::string& bytes) const {
  const std::string full = path_ + "\\" + name;
  HANDLE file = ::CreateFileA(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write " + full);
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
  return full;
}

ScratchEngineKey::ScratchEngineKey(bool thirtyTwoBitView)
    : view_(thirtyTwoBitView ? KEY_WOW64_32KEY : KEY_WOW64_64KEY) {
  HKEY key = nullptr;
  if (::RegCreateKeyExA(HKEY_LOCAL_MACHINE, kEngineKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS | view_,
                        nullptr, &key, nullptr) != ERROR_SUCCESS) {
    throw std::runtime_error("cannot create the engine key");
  }
  ::RegCloseKey(key);
}

ScratchEngineKey::~ScratchEngineKey() {
  ::RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kEngineKeyPath, view_, 0);
}

void ScratchEngineKey::SetValue(const char* name, unsigned long type,
                                const std::string& bytes) const {
  HKEY key = nullptr;
  ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kEngineKeyPath, 0, KEY_SET_VALUE | view_, &key);
  ::RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                   static_cast<DWORD>(bytes.size()));
  ::RegCloseKey(key);
}

}  // namespace kestrum::testing
