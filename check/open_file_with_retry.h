#pragma once

#include <cstdint>

#include "platform/cfile.h"
#include "platform/win_types.h"

namespace kestrum {

/// Opens `path` into `file`, trying again up to `retryCount` times with a
/// pause of `retryWaitSeconds` before each further attempt. A path that does
/// not exist is refused at once unless `openFlags` asks to create it; in a
/// writing mode the file's attributes are reset to normal before each
/// attempt. True when the last attempt opened the file. When the open fails
/// and `lastFailure` is given, it receives what the last attempt recorded.
bool OpenFileWithRetry(const char* path, CFile& file, win::UINT openFlags,
                       std::uint16_t retryCount, std::uint16_t retryWaitSeconds,
                       CFileException* lastFailure = nullptr);

}  // namespace kestrum
