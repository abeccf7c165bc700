/*
 * Builds the whole chain that bytecode needs to run on a device, from project files to executor,
 * anew for each test. A test loads images with load(), hands a program to run(), or to step() when
 * it wants to look at registers through reg(), and reads texels back with pixels(). Loader and
 * executor share one GpuContext, so set-up and tear-down keep a fixed order. Loading is
 * asynchronous: the loader's callback raises a counter that load() waits on.
 */
#pragma once

// A material executor on the test device, beside a workspace over a temporary standard-library
// project whose images the real asset loader reads, with the shared solid-colour table.

#include "app/foundation/itemstorage.h"
#include "app/foundation/projectitem.h"
#include "app/settings.h"
#include "app/workspace.h"
#include "compiler/materialexec.h"
#include "gpu/gpucontext.h"
#include "gpu/rendertargetpool.h"
#include "jobs/assetloader.h"
#include "jobs/solidcolors.h"
#include "tests/app/countingworkers.h"
#include "tests/app/tempdir.h"
#include "tests/compiler/program.h"
#include "tests/eventually.h"
#include "tests/platform/gfx/gpufixture.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ZorvaTest {

class MaterialExecTest : public GpuTest {
  protected:
    using Instruction = Designer::MaterialBytecode::Instruction;
    using V4          = std::array<float, 4>;

    // Files written into the standard-library project before it is opened.
    virtual void writeFiles() {}

    // The base class may skip the test, and then nothing here is built, since the later steps need
    // dev(). writeFiles() runs before the project is opened, so that a derived class's files are
    // already in place.
    void SetUp() override {
      GpuTest::SetUp();
      if(IsSkipped())
        return;
      writeFiles();
      settings = std::make_unique<Settings>(dir / "settings.json");
      auto w   = std::make_unique<CountingWorkers>();
      // Taken before the move below, which makes the workspace the owner; the pointer must not be
      // used once ws is reset.
      workers  = w.get();
      ws       = std::make_unique<Workspace>(dir.project("std"), std::move(w));
      pool     = std::make_unique<RenderTargetPool>();
      ctx      = std::make_unique<GpuContext>(dev());
      createSolidColors(dev(), ctx->attachmentFormats);
      loader = std::make_unique<AssetLoader>(*ctx, [this] { ++announced; });
      exec   = std::make_unique<MaterialExec>(*ctx, solidColorTexture);
    }
    // The executor and the loader were given *ctx, so they go before it, and the base class is
    // torn down last because the GPU objects here were made from its device.
    void TearDown() override {
      exec.reset();
      loader.reset();
      destroySolidColors();
      ctx.reset();
      pool.reset();
      ws.reset();
      GpuTest::TearDown();
    }

    ProjectItem find(const std::string& rel) { return ws->projects().front().findItem(rel); }
    // Loads the item with the real loader and delivers it; false when nothing came.
    bool load(const ProjectItem& item) {
      // Read before posting: an announcement made before the read would already be counted in
      // `before`, and the wait would run out. With 2 beforehand, the wait ends at 3.
      const int before = announced.load();
      AssetLoader::post(item.storage());
      if(!TestEnv::eventually([&] { return announced.load() > before; }))
        return false;
      return loader->deliverResults() > 0;
    }
    void writePng(const std::string& rel, uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba) {
      Tempest::Pixmap pm(w, h, Tempest::Pixmap::Format::RGBA);
      // `rgba` must hold w * h * 4 bytes, 16 for a 2 x 2 image, since its own size decides how
      // much is copied into the pixmap.
      std::memcpy(pm.data(), rgba.data(), rgba.size());
      const auto p = dir.write("std/" + rel);
      pm.save(p.string());
    }

    static ChannelSet channels(int32_t w, int32_t h, uint8_t bits = 8) {
      return ChannelSet(1, PixelFormat{w, h, bits, 4, false});
    }
    int32_t run(const Designer::MaterialBytecode& bc, ChannelSet& out, const ExecTarget& target = {},
                const std::vector<Variant>& args = {}) {
      return exec->exec(bc, out, target, args.data(), args.size());
    }

    // Executes instructions [0, end) of the program one by one, without releasing registers,
    // so that a test can look at every register afterwards; returns the last code.
    int32_t step(const Designer::MaterialBytecode& bc, size_t end, MaterialExec::RunContext& rc,
                 const PixelFormat& run = PixelFormat{16, 16, 8, 4, false}) {
      exec->startRegisters(bc);
      rc.runFormat = run;
      rc.items     = bc.itemTable();
      exec->bindArguments(rc, bc, nullptr, 0);
      int32_t code = 0;
      // `end` must not exceed the program's length. The loop counter alone picks the next
      // instruction, so a jump is not followed, and the first non-zero code ends the loop.
      for(size_t i = 0; i < end && code == 0; ++i) {
        exec->registerFile()->pc = i;
        const auto& ins          = bc.code[i];
        if(ins.op == Designer::Opcode::StoreOutput)
          exec->storeOutput(rc, ins);
        else
          code = exec->execInstruction(rc, ins, i + 1 < bc.code.size() ? &bc.code[i + 1] : nullptr);
      }
      return code;
    }
    GpuValue& reg(Designer::ValueId v) { return exec->value(v); }

    // Every texel as four floats (missing components 0), read back exactly.
    std::vector<V4> pixels(const Tempest::Texture2d& t) {
      const auto      bytes = dev().readTexels(t);
      const auto      f     = t.format();
      const uint32_t  n     = Tempest::componentCount(f);
      const uint32_t  size  = Tempest::bytesPerComponent(f);
      std::vector<V4> px(bytes.size() / (n * size), V4{0, 0, 0, 0});
      for(size_t i = 0; i < px.size(); ++i)
        for(uint32_t c = 0; c < n; ++c) {
          // Component c of texel i in tightly packed bytes: with two 2-byte components, the second
          // one of texel 3 starts at (3 * 2 + 1) * 2 = 14. Widths other than 1 and 2 are taken as
          // 32-bit floats.
          const uint8_t* at = bytes.data() + (i * n + c) * size;
          if(size == 1) {
            px[i][c] = at[0] / 255.f;
          } else if(size == 2) {
            uint16_t v;
            std::memcpy(&v, at, 2);
            px[i][c] = v / 65535.f;
          } else {
            std::memcpy(&px[i][c], at, 4);
          }
        }
      return px;
    }
    Tempest::Texture2d rgba32f(uint32_t w, uint32_t h, const std::vector<V4>& px) {
      return dev().texture(Tempest::TextureFormat::RGBA32F, w, h, px.data());
    }
    // An owned target of that format holding one colour.
    RenderTarget filled(Tempest::TextureFormat f, uint32_t w, uint32_t h, const V4& c) {
      RenderTarget t(dev(), f, w, h);
      exec->clear(t, c);
      return t;
    }

    TempDir                           dir;
    std::unique_ptr<Settings>         settings;
    CountingWorkers*                  workers = nullptr;
    std::unique_ptr<Workspace>        ws;
    std::unique_ptr<RenderTargetPool> pool;
    std::unique_ptr<GpuContext>       ctx;
    std::unique_ptr<AssetLoader>      loader;
    std::unique_ptr<MaterialExec>     exec;
    std::atomic<int>                  announced{0};
};

}
