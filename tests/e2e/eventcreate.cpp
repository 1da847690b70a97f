// Stands in for Windows' eventcreate.exe, which Wine does not have: appends
// its arguments, tab-separated, as one line to the file that the variable
// KESTRUM_EVENT_LOG names, so that a test can read the events a script
// records. Usage: eventcreate [ARG...]
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  char path[MAX_PATH];
  const DWORD length = ::GetEnvironmentVariableA("KESTRUM_EVENT_LOG", path, sizeof path);
  if (length == 0 || length >= sizeof path) {
    std::fprintf(stderr, "eventcreate: KESTRUM_EVENT_LOG is not set\n");
    return 1;
  }
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += '\t';
    line += argv[i];
  }
  line += "\r\n";
  std::FILE* log = std::fopen(path, "ab");
  if (log == nullptr) return 1;
  std::fwrite(line.data(), 1, line.size(), log);
  std::fclose(log);
  return 0;
}
