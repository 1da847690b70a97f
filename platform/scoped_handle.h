// Owners for the two kinds of operating-system handle the program holds: each
// closes its handle through the installed services when it goes away.
#pragma once

#include "platform/os_services.h"

namespace kestrum {

template <typename Traits>
class ScopedHandle {
 public:
  using Handle = typename Traits::Handle;

  ScopedHandle() = default;
  explicit ScopedHandle(Handle handle) : handle_(handle) {}
  ~ScopedHandle() { Reset(); }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;

  explicit operator bool() const { return handle_ != Traits::Invalid(); }
  Handle Get() const { return handle_; }

  /// Closes what is held, then holds `handle`.
  void Reset(Handle handle = Traits::Invalid()) {
    if (*this) Traits::Close(handle_);
    handle_ = handle;
  }

 private:
  Handle handle_ = Traits::Invalid();
};

struct FileHandleTraits {
  using Handle = win::HANDLE;
  static Handle Invalid() { return win::INVALID_HANDLE_VALUE; }
  static void Close(Handle handle) { Os().CloseHandle(handle); }
};

struct RegistryKeyTraits {
  using Handle = win::HKEY;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle handle) { Os().RegCloseKey(handle); }
};

using ScopedFileHandle = ScopedHandle<FileHandleTraits>;
using ScopedRegistryKey = ScopedHandle<RegistryKeyTraits>;

}  // namespace kestrum
