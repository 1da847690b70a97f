// Real files and registry values for the tests under Wine, removed afterwards.
#pragma once

#include <string>

namespace kestrum::testing {

/// A fresh folder under the temporary folder, removed with all it holds.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& Path() const { return path_; }
  /// Writes a file below the folder; returns its full path.
  std::string Write(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};

/// The engine key under HKEY_LOCAL_MACHINE in one registry view, deleted
/// with its values when this goes away.
class ScratchEngineKey {
 public:
  explicit ScratchEngineKey(bool thirtyTwoBitView = true);
  ~ScratchEngineKey();
  ScratchEngineKey(const ScratchEngineKey&) = delete;
  ScratchEngineKey& operator=(const ScratchEngineKey&) = delete;

  void SetValue(const char* name, unsigned long type, const std::string& bytes) const;

 private:
  unsigned long view_;
};

}  // namespace kestrum::testing
