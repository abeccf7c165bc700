#pragma once

#include "compiler/gpuvalue.h"
#include "designer/materialbytecode.h"
#include "gpu/gpuexec.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Runs material programs on the GPU, one instruction at a time, every register holding a
// GpuValue. Used by one thread at a time.
class MaterialExec : public GpuExec {
  public:
    // The shared target filled with exactly that colour, or null; the table behind it must stay
    // unchanged while runs take place.
    using SolidColorLookup = const RenderTarget* (*)(const std::array<float, 4>& color);

    struct ReleaseEntry {
      uint64_t lastUse = 0;
      uint64_t reg     = 0;
    };

    // The registers of one run and the schedule that empties each right after its last use.
    struct RegisterFile {
      MaterialExec*             owner = nullptr;
      uint64_t                  pc    = 0;
      std::vector<ReleaseEntry> releaseSchedule;
      uint64_t                  releaseCursor = 0;
      uint64_t                  argumentCount = 0;
      std::vector<GpuValue>     registers;
      uint8_t                   meshMaps = 0;
      std::array<uint8_t, 7>    channelsWritten = {};

      // True when the register owns its target and this instruction is its last use, so the
      // caller may take the target instead of copying it.
      bool diesHere(Designer::ValueId operand) const;
      // Empties every register whose last use is not after pc.
      void release();
    };

    explicit MaterialExec(const GpuContext& context, SolidColorLookup solidColors = nullptr);
    ~MaterialExec() override;

    // A register file for the bytecode, every register empty.
    static void prepareRegisters(RegisterFile& file, MaterialExec& owner, const Designer::MaterialBytecode& bc);
    // Installs a fresh register file for the bytecode, replacing the previous run's.
    RegisterFile& startRegisters(const Designer::MaterialBytecode& bc);
    RegisterFile* registerFile() { return registers.get(); }

    GpuValue& value(Designer::ValueId operand);

    // The register's own target when it has exactly that format and size, else a new pooled one
    // stored in it.
    RenderTarget& targetFor(Designer::ValueId operand, Tempest::TextureFormat format, uint32_t w, uint32_t h);
    RenderTarget& targetForFormat(Designer::ValueId operand, const PixelFormat& pf);
    // Makes the register a constant (zero unless it was one) and returns its four floats.
    float* constantResult(Designer::ValueId operand);
    void   moveRegister(Designer::ValueId destination, Designer::ValueId source);
    // Copies the texture into mip slot 0..3 (kept when of the same size and format) and fills its
    // mip chain.
    RenderTarget& mipCopy(size_t slot, const Tempest::Texture2d& texture);

    const Tempest::Texture2d& blackTexture() const { return black; }
    const Tempest::Texture2d& whiteTexture() const { return white; }

    const RenderTarget*      solidColor(const std::array<float, 4>& color) const;
    Tempest::Device&         gpuDevice() { return device; }
    const AttachmentFormats& formats() const { return ctx.attachmentFormats; }

  private:
    std::unique_ptr<RegisterFile> registers;
    std::array<RenderTarget, 4>   mipSlots;
    Tempest::Texture2d            black;
    Tempest::Texture2d            white;
    SolidColorLookup              solidColors = nullptr;
};
