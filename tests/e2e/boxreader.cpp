// Finds the program's message box by its caption, prints what it shows, and
// optionally dismisses it.
// Usage: boxreader CAPTION TIMEOUT_SECONDS [ok|close|wait|none [DESKTOP]]
// Prints one line each: "text: ..." (line feeds as \n), "buttons: ...",
// "windows: N", the visible top-level windows of the box's process, and
// "rect: LEFT TOP RIGHT BOTTOM", the box on its screen. After ok or close it
// waits up to TIMEOUT_SECONDS for that process to end and prints "exit: N",
// its exit status as Windows keeps it; wait leaves the box to another
// (a key pressed), printing "watching" once it holds the process.
// DESKTOP names a desktop to look in instead of this process's own (a Wine
// virtual desktop started with explorer /desktop=NAME).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Children {
  std::string text;
  std::string buttons;
  HWND ok = nullptr;
};

BOOL CALLBACK CollectChild(HWND child, LPARAM param) {
  auto* children = reinterpret_cast<Children*>(param);
  char className[64] = {};
  ::GetClassNameA(child, className, sizeof className);
  char text[2048] = {};
  ::GetWindowTextA(child, text, sizeof text);
  const LONG style = ::GetWindowLongA(child, GWL_STYLE);
  if (!(style & WS_VISIBLE)) return TRUE;
  if (lstrcmpiA(className, "Static") == 0 && (style & SS_TYPEMASK) != SS_ICON && text[0]) {
    children->text = text;
  } else if (lstrcmpiA(className, "Button") == 0) {
    if (!children->buttons.empty()) children->buttons += ",";
    children->buttons += text;
    if (::GetDlgCtrlID(child) == IDOK) children->ok = child;
  }
  return TRUE;
}

struct ProcessWindows {
  DWORD process;
  int count = 0;
};

BOOL CALLBACK CountWindow(HWND window, LPARAM param) {
  auto* windows = reinterpret_cast<ProcessWindows*>(param);
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  if (process == windows->process && ::IsWindowVisible(window)) ++windows->count;
  return TRUE;
}

std::string Escaped(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\r') {
      out += "\\r";
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: boxreader CAPTION TIMEOUT_SECONDS [ok|close|none]\n");
    return 2;
  }
  const std::string action = argc > 3 ? argv[3] : "none";
  const DWORD timeoutMs = static_cast<DWORD>(std::atoi(argv[2])) * 1000u;
  const DWORD deadline = ::GetTickCount() + timeoutMs;
  if (argc > 4) {
    // The desktop exists only once the program's explorer has made it.
    HDESK desktop = nullptr;
    while ((desktop = ::OpenDesktopA(argv[4], 0, FALSE, GENERIC_ALL)) == nullptr) {
      if (static_cast<LONG>(::GetTickCount() - deadline) > 0) {
        std::printf("no desktop %s\n", argv[4]);
        return 1;
      }
      ::Sleep(100);
    }
    if (!::SetThreadDesktop(desktop)) {
      std::printf("cannot use desktop %s\n", argv[4]);
      return 1;
    }
  }
  HWND box = nullptr;
  // A dialog exists before its initialisation shows it: wait until it is visible.
  while ((box = ::FindWindowA("#32770", argv[1])) == nullptr || !::IsWindowVisible(box)) {
    if (static_cast<LONG>(::GetTickCount() - deadline) > 0) {
      std::printf("no box\n");
      return 1;
    }
    ::Sleep(100);
  }
  Children children;
  ::EnumChildWindows(box, CollectChild, reinterpret_cast<LPARAM>(&children));
  ProcessWindows windows{};
  ::GetWindowThreadProcessId(box, &windows.process);
  ::EnumWindows(CountWindow, reinterpret_cast<LPARAM>(&windows));
  RECT rect{};
  ::GetWindowRect(box, &rect);
  std::printf("text: %s\nbuttons: %s\nwindows: %d\nrect: %ld %ld %ld %ld\n",
              Escaped(children.text).c_str(), children.buttons.c_str(), windows.count,
              rect.left, rect.top, rect.right, rect.bottom);
  std::fflush(stdout);
  if (action != "ok" && action != "close" && action != "wait") return 0;
  HANDLE process =
      ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, windows.process);
  if (action == "wait" && process != nullptr) {
    std::printf("watching\n");
    std::fflush(stdout);
  }
  if (action == "ok" && children.ok != nullptr) {
    ::PostMessageA(children.ok, BM_CLICK, 0, 0);
  } else if (action == "close") {
    ::PostMessageA(box, WM_CLOSE, 0, 0);
  }
  if (process != nullptr) {
    DWORD status = 0;
    if (::WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0 &&
        ::GetExitCodeProcess(process, &status)) {
      std::printf("exit: %lu\n", status);
    }
    ::CloseHandle(process);
  }
  return 0;
}
