#include "platform/cfile.h"

#include <cstring>
#include <string>

#include "platform/mbcs.h"
#include "platform/os_services.h"

namespace kestrum {

namespace {

win::DWORD AccessFor(win::UINT openFlags) {
  switch (openFlags & 0x3) {
    case CFile::modeRead:
      return win::GENERIC_READ;
    case CFile::modeWrite:
      return win::GENERIC_WRITE;
    case CFile::modeReadWrite:
      return win::GENERIC_READ | win::GENERIC_WRITE;
    default:
      return 0;
  }
}

win::DWORD ShareModeFor(win::UINT openFlags) {
  switch (openFlags & 0x70) {
    case CFile::shareDenyWrite:
      return win::FILE_SHARE_READ;
    case CFile::shareDenyRead:
      return win::FILE_SHARE_WRITE;
    case CFile::shareDenyNone:
      return win::FILE_SHARE_READ | win::FILE_SHARE_WRITE;
    default:
      return 0;
  }
}

win::DWORD DispositionFor(win::UINT openFlags) {
  if ((openFlags & CFile::modeCreate) == 0) return win::OPEN_EXISTING;
  return (openFlags & CFile::modeNoTruncate) != 0 ? win::OPEN_ALWAYS : win::CREATE_ALWAYS;
}

// The root of an absolute path: "C:\" or "\\server\share\". Backslashes are
// sought by character, since 0x5C is also a second byte in double-byte pages.
std::string RootOf(const char* fullPath) {
  const std::size_t length = std::strlen(fullPath);
  const bool unc = length >= 2 && fullPath[0] == '\\' && fullPath[1] == '\\';
  int separatorsToPass = unc ? 4 : 1;
  for (std::size_t pos = 0; pos < length;) {
    const std::size_t size = CharSizeAt(fullPath, pos, length);
    pos += size;
    if (size == 1 && fullPath[pos - 1] == '\\' && --separatorsToPass == 0) {
      return std::string(fullPath, pos);
    }
  }
  return std::string(fullPath, length) + '\\';
}

bool Fail(CFileException* error, int cause, long osError, const char* fileName) {
  if (error != nullptr) *error = CFileException(cause, osError, fileName);
  return false;
}

bool FailWithLastError(CFileException* error, const char* fileName) {
  const long osError = static_cast<long>(Os().GetLastError());
  return Fail(error, CFileException::OsErrorToCause(osError), osError, fileName);
}

}  // namespace

bool CFile::Open(const char* fileName, win::UINT openFlags, CFileException* error) {
  if (IsOpen()) return Fail(error, CFileException::genericException, -1, fileName);

  // Paths are limited to MAX_PATH bytes, given and absolute alike.
  if (std::strlen(fileName) >= win::MAX_PATH) {
    return Fail(error, CFileException::badPath, win::ERROR_FILENAME_EXCED_RANGE, fileName);
  }
  char fullPath[win::MAX_PATH];
  char* filePart = nullptr;
  const win::DWORD fullLength = Os().GetFullPathNameA(fileName, win::MAX_PATH, fullPath, &filePart);
  if (fullLength == 0) return FailWithLastError(error, fileName);
  if (fullLength >= win::MAX_PATH) {
    return Fail(error, CFileException::badPath, win::ERROR_FILENAME_EXCED_RANGE, fileName);
  }
  if (!Os().GetVolumeInformationA(RootOf(fullPath).c_str())) {
    return FailWithLastError(error, fileName);
  }

  win::SECURITY_ATTRIBUTES security{sizeof(win::SECURITY_ATTRIBUTES), nullptr,
                                    (openFlags & modeNoInherit) == 0 ? win::TRUE : win::FALSE};
  const win::HANDLE handle =
      Os().CreateFileA(fileName, AccessFor(openFlags), ShareModeFor(openFlags), &security,
                       DispositionFor(openFlags), win::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == win::INVALID_HANDLE_VALUE) return FailWithLastError(error, fileName);

  handle_.Reset(handle);
  fileName_ = fileName;
  return true;
}

win::UINT CFile::Read(void* buffer, win::UINT count) {
  if (!IsOpen()) throw CFileException(CFileException::invalidFile, win::ERROR_INVALID_HANDLE);
  if (count == 0) return 0;
  win::DWORD bytesRead = 0;
  if (!Os().ReadFile(handle_.Get(), buffer, count, &bytesRead)) {
    const long osError = static_cast<long>(Os().GetLastError());
    throw CFileException(CFileException::OsErrorToCause(osError), osError, fileName_);
  }
  // Never trust a count beyond the buffer the caller gave.
  return bytesRead < count ? bytesRead : count;
}

}  // namespace kestrum
