#pragma once

// One texture set of seven channels (1024² unless asked otherwise) (16-bit RGBA, a different gradient in each) ready to
// export, with the same pixels as the files hold them for libpng to encode alone: the scene of
// the export benchmarks.

#include "app/foundation/projectsettings.h"
#include "bench/gfxbench.h"
#include "gpu/gpuexec.h"
#include "gpu/rendertarget.h"
#include "gpu/resources.h"
#include "jobs/exportprovider.h"
#include "platform/core/iodevice.h"
#include "platform/image/pixmap.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace ZorvaBench {

// Its tile writer reachable: the set is handed over directly, without a composition.
template <class Base>
class TileWriter : public Base {
  public:
    using Base::Base;
    using Base::exportTile;
};

struct ExportScene {
    static constexpr uint32_t Side = 1024;

    static Resources::Setup setup() {
      Resources::Setup s;
      s.dataDir         = std::string(ZORVA_BIN_DIR) + "/" + Resources::DefaultDataDir;
      s.environmentPath = std::string(ZORVA_BIN_DIR) + "/" + Resources::DefaultEnvironmentPath;
      return s;
    }

    explicit ExportScene(uint32_t side = Side)
      : res(device(), setup()), gpu(res),
        outDir(std::filesystem::temp_directory_path() / ("zorva-export-bench-" + std::to_string(::getpid()))) {
      std::filesystem::create_directories(outDir);
      settings           = Proj::ProjectSettings::withDefaults();
      settings.exportDir = outDir;
      for(size_t k = 0; k < ChannelTargets::Count; ++k) {
        RenderTarget t(res.device, Tempest::TextureFormat::RGBA16, side, side);
        gpu.uv(t);
        // Each channel its own picture, so that no two encode alike.
        RenderTarget shaded(res.device, Tempest::TextureFormat::RGBA16, side, side);
        gpu.mul(shaded, t.texture(), GpuExec::Vec4{1.f, 0.5f + 0.07f * float(k), 0.3f, 1.f});
        tile.set(k, std::move(shaded));
      }
      // The reference's input: the same pixels as the files hold them.
      for(size_t k = 0; k < ChannelTargets::Count; ++k)
        pixels.push_back(withComponents(res.device.readPixels(tile[k].texture()), 3));
    }
    ~ExportScene() {
      std::error_code ec;
      std::filesystem::remove_all(outDir, ec);
    }
    ExportScene(const ExportScene&)            = delete;
    ExportScene& operator=(const ExportScene&) = delete;

    // libpng encoding the seven images in memory.
    void encodeReference() const {
      for(const Tempest::Pixmap& p : pixels) {
        std::vector<uint8_t> bytes;
        Tempest::MemWriter   mem(bytes);
        p.save(mem, "png");
        benchmark::DoNotOptimize(bytes.data());
      }
    }

    Resources                    res;
    GpuExec                      gpu;
    std::filesystem::path        outDir;
    Proj::ProjectSettings        settings;
    ChannelTargets               tile;
    std::vector<Tempest::Pixmap> pixels;
};

}
