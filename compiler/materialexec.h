#pragma once

#include "compiler/exectarget.h"
#include "compiler/gpuvalue.h"
#include "compiler/regionplan.h"
#include "compiler/resultcache.h"
#include "compiler/runcheckpoint.h"
#include "designer/materialbytecode.h"
#include "gpu/channelset.h"
#include "gpu/gpuexec.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class PreviewSet;
class Variant;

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
        uint8_t                   meshMaps        = 0;
        std::array<uint8_t, 7>    channelsWritten = {};
        // Per register, in a region's run: the texture of the region's size a clipped pass left
        // in it, standing for the region of the whole image (see MaterialExec::isWindowed).
        std::vector<Tempest::Texture2d> windowed;

        // True when the register owns its target and this instruction is its last use, so the
        // caller may take the target instead of copying it.
        bool diesHere(Designer::ValueId operand) const;
        // Empties every register whose last use is not after pc.
        void release();
    };

    using Instruction                    = Designer::MaterialBytecode::Instruction;
    static constexpr size_t ChannelCount = TextureChannel::Count;

    // What exec, run, execInstruction and the call machinery answer.
    enum Status : int32_t {
      Done         = 0,
      Failed       = 1, // the run is abandoned
      TryAgain     = 2, // an item is still loading or compiling
      WaitForBaker = 3, // a baked map was missing and has been requested (exec only)
    };

    // A call in progress: its graph, the bytecode being run and the graph's revision then.
    struct ActiveCall {
        ProjectItem                       callee;
        const Designer::MaterialBytecode* bytecode = nullptr;
        int32_t                           revision = 0;
    };

    // The run's own copy of the caller's target, with what calls and bakes add to it.
    struct RunTarget {
        ExecTarget              target;
        std::vector<ActiveCall> activeCalls;
        int32_t                 callDepth = 0;
        // Per mesh-map kind, the baked map found by the preparation.
        std::array<const RenderTarget*, 6> bakedMaps     = {};
        bool                               bakeRequested = false;
    };

    // One run, or one function call within it.
    struct RunContext {
        RunTarget* target = nullptr;
        // The output channel set's format; its size is the size generators draw at.
        PixelFormat                        runFormat;
        PreviewSet*                        previews = nullptr;
        std::span<const ProjectItem>       items;
        std::vector<RenderTarget>          argumentTextures;
        std::array<GpuValue, ChannelCount> outputs;
        bool                               inCall = false;
        // Of the top-level run only: the checkpoints to fill when the run reaches their pc;
        // with stopAtTake the run ends there, its registers moved into takeAt.
        RunCheckpoint* takeAt     = nullptr;
        RunCheckpoint* takeAlso   = nullptr;
        bool           stopAtTake = false;
        // Per instruction: a merge record whose result keeps 16 bits a channel.
        const std::vector<uint8_t>* widened = nullptr;
        // Of a run limited to a region: which instructions draw only within regionClip.
        const RegionPlan* region = nullptr;
        Clip              regionClip;
        // The instruction being run is one the plan clips.
        bool clippedPass = false;
        // Per output channel: the stored texture has the region's size (see isWindowed).
        std::array<bool, ChannelCount> outputsWindowed = {};
    };

    // Posts a bake of one map kind of one UV tile of one texture set of the paint-mesh item to
    // the baker.
    using BakeRequest = std::function<void(const ProjectItem& paintItem, uint64_t set, uint64_t tile, uint8_t kind)>;

    explicit MaterialExec(const GpuContext& context, SolidColorLookup solidColors = nullptr, BakeRequest bakes = {});
    ~MaterialExec() override;

    // Runs the program into entry target.tile of `out`, whose format gives the run's size and
    // precision. Channels no instruction stores keep their targets. Arguments beyond `count`
    // take their defaults. Returns a Status.
    int32_t exec(const Designer::MaterialBytecode& bc, ChannelSet& out, const ExecTarget& target, const Variant* args,
                 size_t count);
    // The same, starting from `resumeFrom` when given (its registers are copied back, the run
    // starts at its pc; the caller vouches that the instructions before it are the ones it was
    // taken with, over the same inputs) and filling `takeAt` when given and the run reaches its
    // pc. A run with previews that resumes takes the checkpoint's previews as its first ones.
    int32_t exec(const Designer::MaterialBytecode& bc, ChannelSet& out, const ExecTarget& target, const Variant* args,
                 size_t count, const RunCheckpoint* resumeFrom, RunCheckpoint* takeAt,
                 RunCheckpoint* takeAlso = nullptr);
    // Runs the program from `resumeFrom` (or its start) up to instruction `at.pc` and moves the
    // registers alive there into `at`, running nothing after. Returns a Status.
    int32_t execUntil(const Designer::MaterialBytecode& bc, const PixelFormat& format, const ExecTarget& target,
                      const RunCheckpoint* resumeFrom, RunCheckpoint& at);
    // Runs the program from the checkpoint to its end into entry target.tile of `out`, the
    // checkpoint's textures read where they are, the registers of `substitutes` reading their
    // textures instead, and the merge records `widened` marks keeping 16 bits a channel
    // (StackAbovePlan). Returns a Status.
    struct Substitute {
        Designer::ValueId         reg;
        const Tempest::Texture2d* texture = nullptr;
    };
    int32_t execWidened(const Designer::MaterialBytecode& bc, ChannelSet& out, const ExecTarget& target,
                        const RunCheckpoint& from, const std::vector<uint8_t>& widened,
                        std::span<const Substitute> substitutes);

    // Runs the program again from the checkpoint after a change that the plan bounds (see
    // RegionPlan): the checkpoint's textures are read where they are rather than copied, the
    // plan's clipped instructions draw only within `clip`, and the stored values are complete
    // within the clip only. What the clipped passes draw is held in targets of the clip's
    // rectangle rather than of the whole image wherever what they read allows it. `finish`
    // receives the seven outputs while the textures they name are alive, and per output whether
    // its texture is of the rectangle's size, standing for that rectangle of the image. Previews
    // as exec. Returns a Status.
    using OutputVisitor = std::function<void(std::array<GpuValue, ChannelCount>&   outputs,
                                             const std::array<bool, ChannelCount>& windowed)>;
    int32_t execRegion(const Designer::MaterialBytecode& bc, const PixelFormat& format, const ExecTarget& target,
                       const RunCheckpoint& from, const RegionPlan& plan, const Clip& clip,
                       const OutputVisitor& finish);

    // The records that follow an instruction and belong to it.
    static uint64_t recordCount(const Instruction& ins);

    // Copies the texture with its components as they are: texel for texel at the same size, or
    // into a target the window (GpuExec::WindowScope) makes a rectangle of the texture's size;
    // filtered otherwise.
    void copyAsIs(RenderTarget& target, const Tempest::Texture2d& texture);

    // The parts of a run, in the order exec uses them.
    int32_t prepare(RunContext& rc, const Designer::MaterialBytecode& bc);
    void    bindArguments(RunContext& rc, const Designer::MaterialBytecode& bc, const Variant* args, size_t count);
    // Executes from the register file's pc to the end of the program.
    int32_t run(RunContext& rc, const Designer::MaterialBytecode& bc);
    // One instruction the run loop does not handle itself; `next` is the record after it (or
    // null at the end of the program). Opcodes above the last are ignored.
    int32_t execInstruction(RunContext& rc, const Instruction& ins, const Instruction* next);
    void    storeOutput(RunContext& rc, const Instruction& ins);
    void    presentPreview(RunContext& rc, const Instruction& ins, const Tempest::Texture2d& texture);
    // Moves or copies the run's outputs into the channel targets of its tile; empty outputs
    // leave their slots as they were.
    void writeOutputs(RunContext& rc, ChannelTargets& slots);

    // The result format of ops add .. gequal for these inputs.
    static PixelFormat twoInputFormat(Designer::Opcode op, const GpuValue& a, const GpuValue& b, bool clamp);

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
    void twoInputTexTex(const Instruction& ins, const PixelFormat& result);
    void twoInputTexConst(const Instruction& ins, const PixelFormat& result);
    void twoInputConstTex(const Instruction& ins, const PixelFormat& result);
    void unaryOp(const Instruction& ins, bool clamp);
    void mix(const Instruction& ins);
    void mixGeneral(const Instruction& ins);

    void levels(const Instruction& ins);
    void transform2d(RunContext& rc, const Instruction& ins);
    // Op 63 with its two records: the seven maps, then the sources.
    void tileSampler(RunContext& rc, const Instruction& ins, const Instruction& mapRecord,
                     const Instruction& sourceRecord);

    // The preview of the instruction's result.
    void presentValue(RunContext& rc, const Instruction& ins);
    // One top-level run: prepared, its registers started and its arguments bound, `begin`
    // setting it up (resuming it, naming its checkpoints), run, and `end` taking its results.
    int32_t runWith(const Designer::MaterialBytecode& bc, const PixelFormat& format, const ExecTarget& target,
                    const Variant* args, size_t count, const std::function<void(RunContext&)>& begin,
                    const std::function<int32_t(RunContext&)>& end);
    // With `move` the registers' own targets go into the checkpoint instead of copies.
    void takeCheckpoint(RunContext& rc, RunCheckpoint& into, bool move = false);
    // With `borrow` the registers read the checkpoint's textures instead of copies of them.
    void resume(RunContext& rc, const RunCheckpoint& from, bool borrow);
    void execMove(const Instruction& ins);
    // The families of instructions, each in a source of its own.
    int32_t execImage(RunContext& rc, const Instruction& ins);
    int32_t execMath(RunContext& rc, const Instruction& ins);
    int32_t execChannels(RunContext& rc, const Instruction& ins);
    int32_t execGenerator(RunContext& rc, const Instruction& ins);
    int32_t execFilter(RunContext& rc, const Instruction& ins, const Instruction* next);
    int32_t execMeshMap(RunContext& rc, const Instruction& ins);
    int32_t execFill(RunContext& rc, const Instruction& ins, const Instruction* next);
    int32_t execLayer(RunContext& rc, const Instruction& ins, const Instruction* next);
    // Op 31; `records` are the imm + 2 argument records after it.
    int32_t execCall(RunContext& rc, const Instruction& ins, const Instruction* records);

    // Iterative fills: the distance field (op 58) and the island search (op 64) in batches
    // until stable, and the fill mapper (op 70) whose sources are named by the next record.
    void distance(const Instruction& ins);
    // The baked maps the program reads (curvature, thickness, ambient occlusion): remembered
    // when present at the run's size, else requested, answering WaitForBaker.
    int32_t checkMeshMaps(RunContext& rc, const Designer::MaterialBytecode& bc);
    // Op 71: the painted texture the instruction names, borrowed from the document or the
    // stroke in progress; black (or white for an unpainted white mask) when there is none.
    const Tempest::Texture2d& effectTexture(RunContext& rc, const Instruction& ins);
    // Ops 72 and 73 with their channel records.
    void mergeLayer(RunContext& rc, const Instruction& head, const Instruction* records);

    // A region's run (compiler/materialexecregion.cpp). A register is windowed while it holds
    // the texture of the region's size a clipped pass drew, which stands for the region of the
    // whole image; only clipped passes and stored outputs read such registers (RegionPlan).
    bool isWindowed(Designer::ValueId operand);
    void setWindowed(Designer::ValueId operand, bool windowed);
    // The format of a register's texture, a windowed one counting as the whole image.
    PixelFormat formatOf(const RunContext& rc, Designer::ValueId operand, const Tempest::Texture2d& texture);
    // Replaces a windowed register's texture by one of the whole image's size that holds it
    // within the region (and nothing defined outside), for a pass that must read it so.
    void widenWindowed(RunContext& rc, Designer::ValueId operand);
    // How a clipped merge draws, and the registers it reads as textures: whole-image targets
    // (after widening the windowed registers it reads), targets of the region's size under the
    // region's window, or targets of the region's size read in the region's own coordinates
    // when all it reads is windowed or one texel.
    enum class RegionDraw : uint8_t { Whole, Window, Region };
    RegionDraw regionMergeDraw(RunContext& rc, const Instruction& head, const Instruction* records, size_t count,
                               std::vector<uint8_t>& windowedOut);
    // The format record i of a merge draws in (before the region's size replaces the image's).
    PixelFormat mergeFormat(RunContext& rc, const Instruction& head, const Instruction& rec, size_t i);
    // Whether the record draws onto its value below instead of into a cleared target.
    bool mergesInPlace(const Instruction& rec, const PixelFormat& f, float mode);

    // Calls. The visitor runs the callee's bytecode at its revision.
    using CallVisitor = std::function<int32_t(const Designer::MaterialBytecode& bc, int32_t revision)>;
    // Finds the callee's bytecode (on the active-call stack, else by visiting its item) and
    // runs the visitor on it; TryAgain when it is not compiled yet, Failed when it cannot be.
    int32_t resolveCall(RunContext& rc, const ProjectItem& callee, const CallVisitor& visitor);
    int32_t callFunction(RunContext& rc, const Instruction& ins, const ProjectItem& callee,
                         const Designer::MaterialBytecode& bc, int32_t revision, const Instruction* records, size_t n);
    // The callee's single fragment pass, when its arguments and instructions allow it; true
    // when the call is still to be done.
    bool callAsPipeline(RunContext& rc, const Instruction& ins, const Designer::MaterialBytecode& bc,
                        const Instruction* records, size_t n);
    void fill(const Instruction& ins);
    void fillMapper(const Instruction& ins, const Instruction* sources);
    // A source without texels takes the pass-count cut-off at once; true when it did.
    bool cutOffEmpty(const Instruction& ins, const Tempest::Texture2d& src);

    std::unique_ptr<RegisterFile> registers;
    std::array<RenderTarget, 4>   mipSlots;
    Tempest::Texture2d            black;
    Tempest::Texture2d            white;
    SolidColorLookup              solidColors = nullptr;
    BakeRequest                   bakeRequest;
    ResultCache::RunScope         runScope;
};
