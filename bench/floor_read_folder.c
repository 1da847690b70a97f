/* The floor for a summary of a folder of reports: every *.csv directly in
   the folder listed, opened, held under a shared lock (with --lock) and read
   in large blocks, its line ends counted, one file after another; nothing
   else. Usage: floor_read_folder [--lock] FOLDER */
#include <stdio.h>
#include <string.h>
#include <windows.h>

int main(int argc, char** argv) {
  const int lock = argc == 3 && strcmp(argv[1], "--lock") == 0;
  if (argc != 2 + lock) return 2;
  char pattern[MAX_PATH];
  if (snprintf(pattern, sizeof pattern, "%s\\*.csv", argv[1 + lock]) >= (int)sizeof pattern)
    return 2;
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA(pattern, &entry);
  if (find == INVALID_HANDLE_VALUE) return 1;
  static char block[1 << 20];
  unsigned long long lines = 0, files = 0;
  do {
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    char path[MAX_PATH];
    if (snprintf(path, sizeof path, "%s\\%s", argv[1 + lock], entry.cFileName) >= (int)sizeof path)
      continue;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) continue;
    OVERLAPPED at = {0};
    if (lock) LockFileEx(file, LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &at);
    DWORD read = 0;
    while (ReadFile(file, block, sizeof block, &read, NULL) && read > 0) {
      const char* p = block;
      const char* end = block + read;
      while ((p = memchr(p, '\n', (size_t)(end - p))) != NULL) {
        ++lines;
        ++p;
      }
    }
    if (lock) UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &at);
    CloseHandle(file);
    ++files;
  } while (FindNextFileA(find, &entry));
  FindClose(find);
  printf("%llu files, %llu lines\n", files, lines);
  return 0;
}
