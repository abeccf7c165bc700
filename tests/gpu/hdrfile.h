#pragma once

// Radiance files written the way artists' tools write them, through stb's writer.

#include <stb_image_write.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

namespace ZorvaTest {

// rgb: w x h pixels of three floats, top row first.
inline void writeHdr(const std::filesystem::path& path, int w, int h, const std::vector<float>& rgb) {
  if(stbi_write_hdr(path.c_str(), w, h, 3, rgb.data()) == 0)
    throw std::runtime_error("unable to write " + path.string());
}

}
