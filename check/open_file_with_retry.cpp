/*
 * Repeats an open until it succeeds or the retries run out, sleeping between attempts so that
 * another program has time to release the file.
 */
#include "check/open_file_with_retry.h"

#include "platform/os_services.h"

namespace kestrum {

bool OpenFileWithRetry(const char* path, CFile& file, win::UINT openFlags,
                       std::uint16_t retryCount, std::uint16_t retryWaitSeconds,
                       CFileException* lastFailure) {
  if (Os().Access(path, 0) != 0 && (openFlags & CFile::modeCreate) == 0) return false;

  const bool writing = (openFlags & (CFile::modeWrite | CFile::modeReadWrite)) != 0;
  // The count is tested before it is decremented, so it never wraps: 0 gives one attempt without a
  // wait, 60 gives up to 61 attempts and 60 waits.
  for (std::uint16_t retriesLeft = retryCount;; --retriesLeft) {
    // Only the last attempt's cause is of use, and only to a caller that asks.
    CFileException failure(CFileException::none, -1);
    // Windows refuses to open a read-only file for writing.
    if (writing) Os().SetFileAttributesA(path, win::FILE_ATTRIBUTE_NORMAL);
    if (file.Open(path, openFlags, &failure)) return true;
    if (retriesLeft == 0) {
      if (lastFailure != nullptr) *lastFailure = failure;
      return false;
    }
    Os().Sleep(static_cast<win::DWORD>(retryWaitSeconds) * 1000u);
  }
}

}  // namespace kestrum
