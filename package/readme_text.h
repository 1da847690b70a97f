// The end user's README.txt, made from the texts that the program shows.
#pragma once

#include <string>

namespace kestrum {

/// README.txt for the release VERSION, with Windows line ends.
std::string ReadmeText(const std::string& version);

}  // namespace kestrum
