// A computer's name, as the reports and their files use it: one set of
// rules, so that a row, a file of a folder of computers' own reports, an
// account and an expected list all name a computer the same way.
#pragma once

#include <string>
#include <string_view>

namespace kestrum {

/// ASCII letters in upper case, the rest as it is.
std::string AsciiUpper(std::string text);

/// Whether `a` and `b` are the same name to Windows (ASCII letters folded).
bool SameName(std::string_view a, std::string_view b);

/// How computers are matched: the first label of a dotted name, in upper
/// case (ASCII letters), so that "pc-07.corp.example" is "PC-07".
std::string ComputerKey(std::string_view name);
/// The same into `key`, whose room is kept from row to row: no allocation
/// for a name seen before, and one pass over it.
void AssignComputerKey(std::string& key, std::string_view name);

/// Whether the part of a file's name before ".csv" is a computer's name
/// alone: a computer's name has no dot (the program writes NAME.csv of the
/// computer's own name), so "PC-07.old.csv" is a copy, never PC-07's file.
bool IsComputerName(std::string_view stem);

/// Whether `name` can stand as a file's name by itself: not empty, no
/// separator, wildcard or control character, not ending in '.' or ' '
/// (which Windows would drop), and no name Windows keeps for a device
/// (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, in any case, whatever
/// follows a dot): in a folder on a drive, "COM1.csv" is the serial port.
bool UsableFileName(std::string_view name);

}  // namespace kestrum
