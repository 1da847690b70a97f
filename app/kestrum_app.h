#pragma once

#include "platform/win_app.h"

namespace kestrum {

/// Names the per-user settings key; the program stores nothing under it.
inline constexpr char kSettingsRegistryKey[] = "Local AppWizard-Generated Applications";

/// Runs the check once and shows its answer in one message box.
class CKestrumApp : public CWinApp {
 public:
  bool InitInstance() override;
};

}  // namespace kestrum
