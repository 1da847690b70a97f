// The console program's entry point: wide arguments, so that a report path
// that the ANSI code page cannot spell still arrives whole.
#include "cli/cli.h"
#include "console/console_output.h"
#include "platform/text_encoding.h"
#include "platform/win32/win32_console_services.h"
#include "platform/win32/win32_services.h"

#include <windows.h>

#include <string>
#include <vector>

// Replaces the C++ runtime's terminate handler, which would print the type
// of an escaped exception through the runtime's demangler (a quarter of the
// program's size) and end in abort(), whose status 3 would claim an answer.
// Only a noexcept function that throws gets here: wmain catches the rest.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
  ::ExitProcess(kestrum::ExitNotPerformed);
}
}  // namespace __gnu_cxx

int wmain(int argc, wchar_t** argv) {
  kestrum::Win32WindowlessServices services;
  const kestrum::ScopedOsServices installed(services);
  kestrum::Win32ConsoleServices console;
  try {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
      args.push_back(kestrum::Utf16ToUtf8(reinterpret_cast<const char16_t*>(argv[i])));
    }
    return kestrum::RunCli(console, args);
  } catch (...) {
    // Never let the run end in abort(), whose status 3 would claim an answer.
    kestrum::WriteStd(console, STD_ERROR_HANDLE, "kestrum-cli: the test could not be performed.\r\n");
    return kestrum::ExitNotPerformed;
  }
}
