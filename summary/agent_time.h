// The times an agent's export gives, as the report writes them: ISO 8601
// UTC to the second, ending in Z.
#pragma once

#include <string>
#include <string_view>

namespace kestrum {

/// `text` as 2026-12-17T09:00:00Z when it is a real moment of years 1 to
/// 9999 in one of the forms the exports use, to the second (a fraction cut
/// off): Windows PowerShell 5.1's /Date(1765962000000)/ (an offset after
/// the milliseconds ignored: they are UTC), ISO 8601 with T or a space, a
/// fraction and Z or an offset (none: UTC, as the agents keep their times),
/// and WMI's 20261217090000.000000+000 (minutes east of UTC). Anything else
/// as it is.
std::string AgentTime(std::string_view text);

}  // namespace kestrum
