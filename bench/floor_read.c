/* The floor for a summary: the report read in large blocks and its line ends
   counted, nothing else. Usage: floor_read PATH */
#include <windows.h>

#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  HANDLE file = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return 1;
  static char block[1 << 20];
  unsigned long long lines = 0;
  DWORD read = 0;
  while (ReadFile(file, block, sizeof block, &read, NULL) && read > 0) {
    const char* at = block;
    const char* end = block + read;
    while ((at = memchr(at, '\n', (size_t)(end - at))) != NULL) {
      ++lines;
      ++at;
    }
  }
  CloseHandle(file);
  printf("%llu\n", lines);
  return 0;
}
