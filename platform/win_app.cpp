#include "platform/win_app.h"

#include "platform/os_services.h"

namespace kestrum {

namespace {
CWinApp* g_app = nullptr;
}  // namespace

CWinApp::CWinApp(const char* /*appName*/) { g_app = this; }

CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

bool CWinApp::InitInstance() { return true; }

int CWinApp::ExitInstance() { return exitCode_; }

CWinApp* AfxGetApp() { return g_app; }

void AddQuietFileErrorModes() {
  // SetErrorMode only replaces, so read the mode in force by setting it.
  const win::UINT inForce = Os().SetErrorMode(0);
  Os().SetErrorMode(inForce | win::SEM_FAILCRITICALERRORS | win::SEM_NOOPENFILEERRORBOX);
}

int AfxWinMain() {
  CWinApp* app = AfxGetApp();
  if (app == nullptr) return -1;
  AddQuietFileErrorModes();
  app->InitInstance();
  return app->ExitInstance();
}

}  // namespace kestrum
