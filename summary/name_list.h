// The list of computers that should have reported, one name a line, as
// administrators make it: UTF-8 with or without byte-order mark, UTF-16 with
// byte-order mark (what Windows PowerShell's ">" writes), or the ANSI code
// page; CRLF or LF.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console_services.h"

namespace kestrum {

/// The names in `bytes`, in UTF-8, in file order: blank lines and the spaces
/// around a name left out, a name repeated (as ComputerKey matches) kept once.
std::vector<std::string> DecodeNameList(ConsoleServices& services, std::string_view bytes);

/// A list larger than this is refused: no fleet's names come near it.
inline constexpr std::size_t kNameListMaxBytes = 16 * 1024 * 1024;

struct NameListOutcome {
  std::optional<std::vector<std::string>> names;
  /// Why not, in one sentence naming the file.
  std::string message;
};

/// Reads the list at `path` (UTF-8), sharing it with everyone.
NameListOutcome ReadNameList(ConsoleServices& services, const std::string& path);

}  // namespace kestrum
