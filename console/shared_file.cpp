#include "console/shared_file.h"

#include <algorithm>
#include <vector>

#include "console/system_text.h"
#include "platform/text_encoding.h"

namespace kestrum {

ConsoleHandle OpenShared(ConsoleServices& services, const std::string& path, win::DWORD& error,
                         win::DWORD more) {
  const std::u16string wide = Utf8ToUtf16(path);
  ConsoleHandle file(
      services,
      services.CreateFileW(wide.c_str(), win::GENERIC_READ | more,
                           win::FILE_SHARE_READ | win::FILE_SHARE_WRITE | win::FILE_SHARE_DELETE,
                           win::OPEN_EXISTING, win::FILE_ATTRIBUTE_NORMAL));
  error = file ? 0 : services.GetLastError();
  return file;
}

bool ReadFull(ConsoleServices& services, win::HANDLE file, char* buffer, std::size_t size,
              std::size_t& got, win::DWORD& code) {
  got = 0;
  while (got < size) {
    win::DWORD read = 0;
    const auto want = static_cast<win::DWORD>(std::min<std::size_t>(size - got, 1u << 20));
    if (!services.ReadFile(file, buffer + got, want, &read)) {
      code = services.GetLastError();
      return false;
    }
    if (read == 0) break;
    got += read;
  }
  return true;
}

SharedRead ReadSharedFile(ConsoleServices& services, const std::string& path,
                          std::size_t maxBytes) {
  SharedRead result;
  const ConsoleHandle file = OpenShared(services, path, result.code);
  if (!file) {
    result.error = SystemFailure(services, "could not be opened", result.code);
    return result;
  }
  if (services.GetFileType(file.Get()) != win::FILE_TYPE_DISK) {
    result.error = "is not a file on a disk.";
    return result;
  }
  // In steps, so that a short file costs little whatever the limit.
  std::vector<char> buffer(std::min<std::size_t>(maxBytes + 1, 64 * 1024));
  while (result.bytes.size() <= maxBytes) {
    std::size_t got = 0;
    const std::size_t want = std::min(buffer.size(), maxBytes + 1 - result.bytes.size());
    if (!ReadFull(services, file.Get(), buffer.data(), want, got, result.code)) {
      result.error = SystemFailure(services, "could not be read", result.code);
      return result;
    }
    result.bytes.append(buffer.data(), got);
    if (got < want) break;
  }
  if (result.bytes.size() > maxBytes) {
    result.more = true;
    result.bytes.resize(maxBytes);
  }
  return result;
}

}  // namespace kestrum
