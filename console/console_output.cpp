#include "console/console_output.h"

#include <algorithm>
#include <string>

#include "platform/text_encoding.h"

namespace kestrum {

namespace {

// Console writes are kept small: old consoles refuse one large write.
constexpr std::size_t kConsoleChunk = 8192;

}  // namespace

bool WriteStd(ConsoleServices& services, win::DWORD which, std::string_view text) {
  const win::HANDLE handle = services.GetStdHandle(which);
  if (handle == win::INVALID_HANDLE_VALUE || handle == nullptr) return false;
  win::DWORD mode = 0;
  if (services.GetConsoleMode(handle, &mode)) {
    const std::u16string wide = Utf8ToUtf16(text);
    for (std::size_t pos = 0; pos < wide.size();) {
      const auto count = static_cast<win::DWORD>(std::min(kConsoleChunk, wide.size() - pos));
      win::DWORD written = 0;
      if (!services.WriteConsoleW(handle, wide.data() + pos, count, &written) || written == 0) {
        return false;
      }
      pos += written;
    }
    return true;
  }
  const std::string bytes = ValidUtf8(text);
  for (std::size_t pos = 0; pos < bytes.size();) {
    const auto count = static_cast<win::DWORD>(std::min<std::size_t>(1 << 20, bytes.size() - pos));
    win::DWORD written = 0;
    if (!services.WriteFile(handle, bytes.data() + pos, count, &written) || written == 0) {
      return false;
    }
    pos += written;
  }
  return true;
}

}  // namespace kestrum
