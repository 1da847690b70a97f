#include "console/system_text.h"

#include "platform/text_encoding.h"

namespace kestrum {

std::string ErrorText(const ErrorInfo& error) {
  std::string text = std::to_string(error.code);
  if (!error.text.empty()) text += ": " + error.text;
  return text;
}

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
  // The system gives a real date; larger values would keep their last digits.
  std::string text = "0000-00-00T00:00:00Z";
  PutDigits(text, 3, now.wYear, 4);
  PutDigits(text, 6, now.wMonth, 2);
  PutDigits(text, 9, now.wDay, 2);
  PutDigits(text, 12, now.wHour, 2);
  PutDigits(text, 15, now.wMinute, 2);
  PutDigits(text, 18, now.wSecond, 2);
  return text;
}

void PutDigits(std::string& text, std::size_t end, std::uint64_t value, std::size_t digits) {
  for (std::size_t i = 0; i < digits; ++i, value /= 10) {
    text[end - i] = static_cast<char>('0' + value % 10);
  }
}

}  // namespace kestrum
