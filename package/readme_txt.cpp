// Writes README.txt for the release: readme_txt OUTPUT_FILE
#include <cstdio>
#include <fstream>

#include "package/readme_text.h"
#include "version.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: readme_txt OUTPUT_FILE\n");
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << kestrum::ReadmeText(KESTRUM_VERSION_STRING);
  out.close();
  if (!out) {
    std::fprintf(stderr, "readme_txt: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
