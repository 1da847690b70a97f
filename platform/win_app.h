// The application object and the framework's main entry. Exactly one object
// of a class derived from CWinApp exists; constructing it registers it, and
// the entry finds it there to call its start-up hook.
#pragma once

#include "platform/cstring.h"

namespace kestrum {

class CWinApp {
 public:
  explicit CWinApp(const char* appName = nullptr);
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  /// The start-up hook. False ends the process without a message loop.
  virtual bool InitInstance();
  /// Saves nothing; its result is the process's exit status.
  virtual int ExitInstance();

  /// Only names the per-user settings key; nothing is created or read there.
  void SetRegistryKey(const char* key) { registryKey_ = key; }
  const CString& RegistryKey() const { return registryKey_; }

 protected:
  /// The status that ExitInstance returns: 0 unless the application says otherwise.
  void SetExitCode(int exitCode) { exitCode_ = exitCode; }

 private:
  CString registryKey_;
  int exitCode_ = 0;
};

/// Adds SEM_FAILCRITICALERRORS and SEM_NOOPENFILEERRORBOX to the error mode
/// in force: a drive without a medium then fails file calls quietly.
void AddQuietFileErrorModes();

/// The one registered application object, or null.
CWinApp* AfxGetApp();

/// The framework's main entry: makes a drive without a medium fail file calls
/// quietly, calls the start-up hook, then ExitInstance, whose result it returns.
/// The program has no message loop, so the hook's result changes nothing here.
int AfxWinMain();

}  // namespace kestrum
