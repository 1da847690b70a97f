#include "platform/cfile_exception.h"

#include "platform/win_types.h"

namespace kestrum {

int CFileException::OsErrorToCause(long osError) {
  switch (static_cast<win::DWORD>(osError)) {
    case win::ERROR_SUCCESS:
      return none;
    case win::ERROR_FILE_NOT_FOUND:
      return fileNotFound;
    case win::ERROR_PATH_NOT_FOUND:
    case win::ERROR_INVALID_NAME:
    case win::ERROR_FILENAME_EXCED_RANGE:
      return badPath;
    case win::ERROR_TOO_MANY_OPEN_FILES:
      return tooManyOpenFiles;
    case win::ERROR_ACCESS_DENIED:
      return accessDenied;
    case win::ERROR_INVALID_HANDLE:
      return invalidFile;
    case win::ERROR_NOT_READY:
    case win::ERROR_READ_FAULT:
      return hardIO;
    case win::ERROR_SHARING_VIOLATION:
      return sharingViolation;
    case win::ERROR_LOCK_VIOLATION:
      return lockViolation;
    case win::ERROR_HANDLE_DISK_FULL:
      return diskFull;
    default:
      return genericException;
  }
}

}  // namespace kestrum
