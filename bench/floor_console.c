/* The floor for a console run: the calls the console program makes for an
   answer, in a straight line and nothing else. It reads the engine path in
   the registry's 32-bit view, the layout file's first 4096 bytes, the
   computer's name and the time, converts the path, and writes one line. */
#include <windows.h>

#include <stdio.h>

int main(void) {
  char engine[520 + 16] = "";
  DWORD size = 520;
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Oxbrenn\\Varnelle Basic Edition 2008\\Engine", 0,
                    KEY_QUERY_VALUE | KEY_WOW64_32KEY, &key) == ERROR_SUCCESS) {
    RegQueryValueExA(key, "Path", NULL, NULL, (BYTE*)engine, &size);
    RegCloseKey(key);
  }
  lstrcatA(engine, "..\\insttype.lyt");
  char bytes[4096];
  DWORD read = 0;
  HANDLE file = CreateFileA(engine, GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file != INVALID_HANDLE_VALUE) {
    ReadFile(file, bytes, sizeof bytes, &read, NULL);
    CloseHandle(file);
  }
  WCHAR wide[600], name[64];
  DWORD nameSize = 64;
  GetComputerNameW(name, &nameSize);
  MultiByteToWideChar(CP_ACP, 0, engine, -1, wide, 600);
  SYSTEMTIME now;
  GetSystemTime(&now);
  char line[128];
  int length = snprintf(line, sizeof line, "{\"read\":%lu,\"year\":%u}\r\n", read, now.wYear);
  DWORD written;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, (DWORD)length, &written, NULL);
  return 0;
}
