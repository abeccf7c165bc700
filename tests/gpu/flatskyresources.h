#pragma once

// Resources over the installed data with a small flat-grey sky written into a test's folder:
// every pipeline, without the cost of filtering the default environment in each test.

#include "gpu/resources.h"
#include "tests/gpu/hdrfile.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ZorvaTest {

inline std::unique_ptr<Resources> makeFlatSkyResources(Tempest::Device& device, const std::filesystem::path& dir) {
  writeHdr(dir / "sky.hdr", 8, 4, std::vector<float>(8 * 4 * 3, 0.5f));
  Resources::Setup setup;
  setup.dataDir         = std::string(ZORVA_BIN_DIR) + "/" + Resources::DefaultDataDir;
  setup.environmentPath = (dir / "sky.hdr").string();
  return std::make_unique<Resources>(device, setup);
}

}
