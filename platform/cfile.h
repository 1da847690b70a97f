// A file opened through the operating system's CreateFileA, read with one
// ReadFile per call, and closed when the object goes away.
#pragma once

#include "platform/cfile_exception.h"
#include "platform/cstring.h"
#include "platform/scoped_handle.h"
#include "platform/win_types.h"

namespace kestrum {

class CFile {
 public:
  /// The open-mode word's bits.
  enum OpenFlags : win::UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
  };

  CFile() = default;
  virtual ~CFile() = default;
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  /// Opens `fileName` as `openFlags` asks. On failure returns false, leaves
  /// the object closed and, when `error` is given, records the cause there.
  virtual bool Open(const char* fileName, win::UINT openFlags, CFileException* error = nullptr);

  /// One read of at most `count` bytes; returns the bytes delivered, fewer
  /// only at the end of the file. Throws CFileException when the read fails.
  virtual win::UINT Read(void* buffer, win::UINT count);

  bool IsOpen() const { return static_cast<bool>(handle_); }

 private:
  ScopedFileHandle handle_;
  CString fileName_;
};

}  // namespace kestrum
