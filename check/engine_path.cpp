#include "check/engine_path.h"

#include <algorithm>
#include <cstring>

#include "platform/os_services.h"
#include "platform/scoped_handle.h"

namespace kestrum {

CString GetEnginePath() {
  win::HKEY opened = nullptr;
  if (Os().RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, kEngineKeyPath, 0, kEngineKeyAccess, &opened) !=
      win::ERROR_SUCCESS) {
    return CString();
  }
  const ScopedRegistryKey key(opened);

  win::BYTE buffer[kEnginePathBufferSize];
  win::DWORD size = sizeof buffer;
  if (Os().RegQueryValueExA(key.Get(), kEnginePathValue, nullptr, nullptr, buffer, &size) !=
      win::ERROR_SUCCESS) {
    return CString();
  }
  // Only the bytes the query says it returned are data; the path ends at the
  // first NUL among them, or with them when the value holds none.
  const std::size_t returned = std::min<std::size_t>(size, sizeof buffer);
  const void* nul = std::memchr(buffer, 0, returned);
  const std::size_t length =
      nul != nullptr ? static_cast<std::size_t>(static_cast<const win::BYTE*>(nul) - buffer)
                     : returned;
  return CString(reinterpret_cast<const char*>(buffer), length);
}

}  // namespace kestrum
