// Writes the default environment as a Radiance file: skygen <output.hdr>.

#include "data/hdri/defaultsky.h"

#include <stb_image_write.h>

#include <cstdio>

int main(int argc, char** argv) {
  if(argc != 2) {
    std::fprintf(stderr, "usage: %s <output.hdr>\n", argv[0]);
    return 2;
  }
  const std::vector<float> px = DefaultSky::render();
  if(stbi_write_hdr(argv[1], int(DefaultSky::Width), int(DefaultSky::Height), 3, px.data()) == 0) {
    std::fprintf(stderr, "%s: unable to write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
