#include "cli/system_text.h"

#include <cstdio>

#include "cli/csv_output.h"
#include "platform/text_encoding.h"

namespace kestrum {

ErrorInfo SystemErrorInfo(ConsoleServices& services, win::DWORD code) {
  char16_t buffer[512];
  win::DWORD length = services.FormatMessageW(code, buffer, sizeof buffer / sizeof buffer[0]);
  if (length > sizeof buffer / sizeof buffer[0]) length = 0;
  while (length > 0 && (buffer[length - 1] == u'\r' || buffer[length - 1] == u'\n' ||
                        buffer[length - 1] == u' ')) {
    --length;
  }
  return {static_cast<long>(code), Utf16ToUtf8(std::u16string_view(buffer, length))};
}

std::string SystemFailure(ConsoleServices& services, const char* what, win::DWORD code) {
  return std::string(what) + " (" + ErrorText(SystemErrorInfo(services, code)) + ").";
}

std::string ComputerName(ConsoleServices& services) {
  // NetBIOS names have 15 characters; room for more costs nothing.
  char16_t buffer[64];
  win::DWORD size = sizeof buffer / sizeof buffer[0];
  if (!services.GetComputerNameW(buffer, &size) || size >= sizeof buffer / sizeof buffer[0]) {
    return std::string();
  }
  return Utf16ToUtf8(std::u16string_view(buffer, size));
}

std::string UtcTime(ConsoleServices& services) {
  win::SYSTEMTIME now{};
  services.GetSystemTime(&now);
  char text[48];  // room for any WORD values, though the system gives a real date
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02uZ", unsigned{now.wYear},
                unsigned{now.wMonth}, unsigned{now.wDay}, unsigned{now.wHour},
                unsigned{now.wMinute}, unsigned{now.wSecond});
  return text;
}

}  // namespace kestrum
