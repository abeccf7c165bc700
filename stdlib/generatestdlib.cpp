// Writes the generated files of the standard-library project (graphs and preview meshes)
// into the project folder given on the command line.

#include "stdlib/stdlibcontent.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
  if(argc != 2) {
    std::fprintf(stderr, "usage: %s <standard-library folder>\n", argv[0]);
    return 2;
  }
  try {
    StdLib::writeContent(argv[1], StdLib::generateContent());
  } catch(const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
