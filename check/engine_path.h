#pragma once

#include "platform/cstring.h"
#include "platform/win_types.h"

namespace kestrum {

inline constexpr char kEngineKeyPath[] = "SOFTWARE\\Oxbrenn\\Varnelle Basic Edition 2008\\Engine";
inline constexpr char kEnginePathValue[] = "Path";
inline constexpr win::DWORD kEnginePathBufferSize = 520;
/// The product is a 32-bit program, so its key is in the registry's 32-bit
/// view; a 64-bit build must ask for that view or it never sees the key.
inline constexpr win::REGSAM kEngineKeyAccess = win::KEY_QUERY_VALUE | win::KEY_WOW64_32KEY;

/// The product's engine folder as stored under HKEY_LOCAL_MACHINE, or empty
/// when the key or value cannot be read or the data exceeds the buffer.
CString GetEnginePath();

}  // namespace kestrum
