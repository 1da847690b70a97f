// Deliberately plain models of the splitter and of the check's reading of a
// layout, written straight from the rules and sharing no code with them.
#pragma once

#include <string>
#include <vector>

namespace kestrum::reference {

/// Code page 932's lead bytes when `doubleByte`, none otherwise.
bool IsLeadByte(unsigned char byte, bool doubleByte);

/// The characters of a text without NUL: a lead byte with the byte after it,
/// or one byte.
std::vector<std::string> Characters(const std::string& text, bool doubleByte);

/// The pieces of `text` (cut at its first NUL) between one-byte delimiters.
std::vector<std::string> Split(const std::string& text, const std::string& delimiters,
                               bool doubleByte);

/// 1 when a line of the layout's examined bytes, without carriage returns and
/// trimmed, occurs in the CD release's list; 2 otherwise.
int CheckContent(const std::string& layoutBytes, bool doubleByte);

}  // namespace kestrum::reference
