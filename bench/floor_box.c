/* The floor for start-to-box: a program that shows the box first thing.
   Built a second time with WITH_COMMON_CONTROLS, it first registers the
   common controls as the program does, to show what that start-up costs. */
#include <windows.h>
#ifdef WITH_COMMON_CONTROLS
#include <commctrl.h>
#endif

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  (void)instance, (void)previous, (void)commandLine, (void)show;
#ifdef WITH_COMMON_CONTROLS
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
#endif
  MessageBoxA(NULL, "floor", "Varnelle Basic CD version check", MB_OK | MB_ICONWARNING);
  return 0;
}
