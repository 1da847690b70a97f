// Record of a file failure: a cause, the operating system's error code and
// the file's name. The open fills one; a failed read throws one.
#pragma once

#include <exception>

#include "platform/cstring.h"

namespace kestrum {

class CFileException : public std::exception {
 public:
  enum Cause {
    none,
    genericException,
    fileNotFound,
    badPath,
    tooManyOpenFiles,
    accessDenied,
    invalidFile,
    removeCurrentDir,
    directoryFull,
    badSeek,
    hardIO,
    sharingViolation,
    lockViolation,
    diskFull,
    endOfFile,
  };

  explicit CFileException(int cause = none, long osError = -1,
                          const CString& fileName = CString())
      : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}

  /// The cause that a Windows error code stands for.
  static int OsErrorToCause(long osError);

  const char* what() const noexcept override { return "file operation failed"; }

  int m_cause;
  long m_lOsError;
  CString m_strFileName;
};

}  // namespace kestrum
