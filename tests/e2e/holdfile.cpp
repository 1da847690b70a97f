// Holds a file open without sharing, as a busy product would, until another
// file appears (or ten minutes pass: longer than a case waits for its
// holders to start, under qemu-i386 on a loaded machine, and for the
// program after them). Usage: holdfile PATH RELEASE_PATH
// Prints "held" once the file is open.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: holdfile PATH RELEASE_PATH\n");
    return 2;
  }
  HANDLE file = ::CreateFileA(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "holdfile: cannot open %s (%lu)\n", argv[1], ::GetLastError());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  const DWORD start = ::GetTickCount();
  while (::GetFileAttributesA(argv[2]) == INVALID_FILE_ATTRIBUTES &&
         ::GetTickCount() - start < 600000) {
    ::Sleep(50);
  }
  ::CloseHandle(file);
  return 0;
}
