/*
 * Runs material bytecode instruction by instruction over a file of registers that hold constants
 * or textures. The exec entry points differ in what they do before and after the loop, and share
 * runWith, which checks that assets are loaded, sets up the registers, binds the arguments, runs
 * the code and hands over the outputs. A schedule of last uses, built from the code beforehand,
 * decides when a register's texture may be moved instead of copied and when the register is
 * emptied. Checkpoints save the live registers at one pc, so that a later run can start there, in
 * full, widened or limited to a region.
 */
#include "compiler/materialexec.h"

#include "app/foundation/assetkind.h"
#include "app/foundation/variant.h"
#include "compiler/opcodeaccess.h"
#include "gpu/previewset.h"
#include "platform/core/fatalerror.h"
#include "platform/core/log.h"
#include "platform/image/pixmap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// Larger than any instruction index, so registers that no instruction names sort to the end of the
// release schedule, where they are dropped.
constexpr uint64_t kNeverUsed = std::numeric_limits<uint64_t>::max();

Tempest::Texture2d solidTexture(Tempest::Device& device, uint8_t level) {
  Tempest::Pixmap p(1, 1, Tempest::Pixmap::Format::R);
  *static_cast<uint8_t*>(p.data()) = level;
  return device.texture(p, true);
}

}

MaterialExec::MaterialExec(const GpuContext& context, SolidColorLookup solidColors, BakeRequest bakes)
  : GpuExec(context), black(solidTexture(device, 0)), white(solidTexture(device, 255)), solidColors(solidColors),
    bakeRequest(std::move(bakes)) {}

MaterialExec::~MaterialExec() = default;

// Finds each register's last use by walking the code forward and overwriting its entry: a register
// 5 named by instructions 3 and 9 ends as {9, 5}. Records that follow an instruction are walked
// like instructions, so the operands they name count as uses at the record's own index.
void MaterialExec::prepareRegisters(RegisterFile& file, MaterialExec& owner, const Designer::MaterialBytecode& bc) {
  file.owner           = &owner;
  file.pc              = 0;
  file.releaseCursor   = 0;
  file.argumentCount   = bc.arguments.size();
  file.meshMaps        = bc.meshMaps;
  file.channelsWritten = bc.channelsWritten;
  file.releaseSchedule.clear();
  file.registers.clear();
  file.windowed.clear();

  const auto code = bc.codeSpan();
  for(size_t i = 0; i < code.size(); ++i) {
    for(const auto& operand : code[i].operands) {
      if(operand.isNone())
        continue;
      const size_t r = operand.reg;
      // Until the sort below, the schedule is indexed by register. If the first operand seen is
      // register 4, five entries appear, and 0 to 3 stay at kNeverUsed until some operand names
      // them.
      if(file.releaseSchedule.size() < r + 1)
        file.releaseSchedule.resize(r + 1, ReleaseEntry{kNeverUsed, kNeverUsed});
      file.releaseSchedule[r] = ReleaseEntry{i, r};
    }
  }
  file.registers.resize(bc.registerCount());
  file.windowed.resize(bc.registerCount());
  // From here on the order is by last use, which lets release() and diesHere() work from a cursor
  // that only moves forward. Registers with the same last use keep their register order.
  std::stable_sort(file.releaseSchedule.begin(), file.releaseSchedule.end(),
                   [](const ReleaseEntry& a, const ReleaseEntry& b) { return a.lastUse < b.lastUse; });
  while(!file.releaseSchedule.empty() && file.releaseSchedule.back().lastUse == kNeverUsed)
    file.releaseSchedule.pop_back();
}

MaterialExec::RegisterFile& MaterialExec::startRegisters(const Designer::MaterialBytecode& bc) {
  auto file = std::make_unique<RegisterFile>();
  prepareRegisters(*file, *this, bc);
  registers = std::move(file);
  return *registers;
}

// Tells whether the current instruction may take over the operand's texture instead of copying it.
// It must be asked before release() runs for this pc. With the entry {9, 5}, register 5 dies at pc
// 9 but not at pc 8; constants and borrowed textures give false.
bool MaterialExec::RegisterFile::diesHere(Designer::ValueId operand) const {
  if(registers[operand.reg].tag() != GpuValue::Owned)
    return false;
  for(size_t i = releaseCursor; i < releaseSchedule.size() && releaseSchedule[i].lastUse <= pc; ++i)
    if(releaseSchedule[i].reg == operand.reg)
      return true;
  return false;
}

void MaterialExec::RegisterFile::release() {
  // The test is <= because jumps and skipped records move pc past indices that get no release of
  // their own; registers last used there are emptied by the next call.
  while(releaseCursor < releaseSchedule.size() && releaseSchedule[releaseCursor].lastUse <= pc) {
    const uint64_t reg = releaseSchedule[releaseCursor].reg;
    registers[reg].reset();
    if(reg < windowed.size())
      windowed[reg] = Tempest::Texture2d();
    ++releaseCursor;
  }
}

GpuValue& MaterialExec::value(Designer::ValueId operand) { return registers->registers[operand.reg]; }

// Reuses the register's own target when format and size match, and the old pixels are then still
// in it, so the caller has to draw over all it needs. Otherwise the previous value is dropped, and
// a texture read from this same register must be held by the caller beforehand.
RenderTarget& MaterialExec::targetFor(Designer::ValueId operand, Tempest::TextureFormat format, uint32_t w,
                                      uint32_t h) {
  GpuValue& v = value(operand);
  if(v.tag() == GpuValue::Owned && v.target().format() == format && v.target().w() == w && v.target().h() == h)
    return v.target();
  v.setAttachment(RenderTarget(device, format, w, h));
  return v.target();
}

RenderTarget& MaterialExec::targetForFormat(Designer::ValueId operand, const PixelFormat& pf) {
  return targetFor(operand, pf.textureFormat(ctx.attachmentFormats), uint32_t(pf.width), uint32_t(pf.height));
}

// Zeroes the components only when the register did not hold a constant yet; otherwise the old ones
// remain, so an instruction has to write all four. Writes through the pointer bypass setConstant,
// and toTexture notices them by comparing colours.
float* MaterialExec::constantResult(Designer::ValueId operand) {
  GpuValue& v = value(operand);
  if(v.tag() != GpuValue::Constant)
    v.setConstant({0, 0, 0, 0});
  return v.constantPtr();
}

void MaterialExec::moveRegister(Designer::ValueId destination, Designer::ValueId source) {
  // Without this test, moving a register onto itself would end with the reset below and lose the
  // value.
  if(destination.reg == source.reg)
    return;
  value(destination) = std::move(value(source));
  // The defaulted move leaves the source's tag and borrowed pointer as they were, so the source
  // has to be emptied explicitly.
  value(source).reset();
}

// Each call draws the slot again, even when its target is reused, so the returned target shows
// this texture only until the next call with the same slot.
RenderTarget& MaterialExec::mipCopy(size_t slot, const Tempest::Texture2d& texture) {
  RenderTarget& t = mipSlots.at(slot);
  if(t.isEmpty() || t.w() != texture.w() || t.h() != texture.h() || t.format() != texture.format())
    t = RenderTarget(device, texture.format(), texture.w(), texture.h(), true);
  blitMipmapped(t, texture);
  return t;
}

// Null when no lookup was given; GpuValue::toTexture then clears a 1x1 target of its own.
const RenderTarget* MaterialExec::solidColor(const std::array<float, 4>& color) const {
  return solidColors != nullptr ? solidColors(color) : nullptr;
}

// ---- Runs -------------------------------------------------------------------------------------

namespace {

using Designer::Opcode;
using Designer::TypeDimension;
using Designer::ValueId;

// JumpIfZero takes values closer to zero than this as zero: 0.00005 jumps, 0.001 does not.
constexpr float kJumpTolerance = 1e-4f;

// The constant a caller's value gives an argument of one to four components.
GpuValue::Vec4 argumentConstant(const Variant& v, const Designer::Argument& arg) {
  // One value fills every component; the argument's type then clears those it lacks.
  const auto splat = [](float x) { return GpuValue::Vec4{x, x, x, x}; };
  if(const bool* b = v.getBool())
    return splat(*b ? 1.f : 0.f);
  if(const int32_t* i = v.getInt())
    return splat(float(*i));
  if(const float* f = v.getFloat())
    return splat(*f);
  if(const Vec2* v2 = v.getVec2())
    return {v2->x, v2->y, 0, 0};
  if(const Vec3* v3 = v.getVec3())
    return {v3->x, v3->y, v3->z, 0};
  if(const Vec4* v4 = v.getVec4())
    return {v4->x, v4->y, v4->z, v4->w};
  // Reached when the caller gave no value or one of another type. A default of true fills only the
  // first component, {1, 0, 0, 0}, while a caller's true gives {1, 1, 1, 1}; for a Vec1 argument
  // both end the same, because bindArguments spreads the first component.
  const Vec4 d = Designer::argumentVec4(arg.defaultValue);
  if(const bool* b = arg.defaultValue.getBool())
    return {*b ? 1.f : 0.f, 0, 0, 0};
  return {d.x, d.y, d.z, d.w};
}

// Lets writeOutputs store a constant in a single channel: {0.5, 0.5, 0.5, 0.5} fits R8, while
// {0.5, 0.5, 0.5, 1} needs RGBA8.
bool allEqual(const GpuValue::Vec4& c) { return c[0] == c[1] && c[1] == c[2] && c[2] == c[3]; }

// Once a run got past its preparation, whatever happens, the calls' cache entries go back to
// the cache.
struct CommitScope {
    ResultCache::RunScope& scope;
    ~CommitScope() { scope.commit(); }
};

// The context keeps a pointer to runTarget, so runTarget has to outlive it; runWith declares it
// first for that reason.
void startRun(MaterialExec::RunContext& rc, MaterialExec::RunTarget& runTarget, const ExecTarget& target,
              const PixelFormat& format, const Designer::MaterialBytecode& bc) {
  runTarget.target = target;
  rc.target        = &runTarget;
  rc.runFormat     = format;
  rc.previews      = target.previews;
  rc.items         = bc.itemTable();
}

}

uint64_t MaterialExec::recordCount(const Instruction& ins) { return OpcodeAccess::recordCount(ins); }

int32_t MaterialExec::exec(const Designer::MaterialBytecode& bc, ChannelSet& out, const ExecTarget& target,
                           const Variant* args, size_t count) {
  return exec(bc, out, target, args, count, nullptr, nullptr);
}

int32_t MaterialExec::exec(const Designer::MaterialBytecode& bc, ChannelSet& out, const ExecTarget& target,
                           const Variant* args, size_t count, const RunCheckpoint* resumeFrom, RunCheckpoint* takeAt,
                           RunCheckpoint* takeAlso) {
  if(out.format.isEmpty())
    return Done;
  return runWith(
      bc, out.format, target, args, count,
      [&](RunContext& rc) {
        // Resuming comes before the checkpoints are cleared and gives the registers copies of
        // their own, so one checkpoint may serve both as the start and as the one to take.
        if(resumeFrom != nullptr && resumeFrom->taken)
          resume(rc, *resumeFrom, false);
        for(RunCheckpoint* at : {takeAt, takeAlso})
          if(at != nullptr) {
            at->taken = false;
            at->registers.clear();
          }
        rc.takeAt   = takeAt;
        rc.takeAlso = takeAlso;
      },
      [&](RunContext& rc) {
        writeOutputs(rc, out[target.tile]);
        return Done;
      });
}

int32_t MaterialExec::execUntil(const Designer::MaterialBytecode& bc, const PixelFormat& format,
                                const ExecTarget& target, const RunCheckpoint* resumeFrom, RunCheckpoint& at) {
  at.taken = false;
  at.registers.clear();
  // A pc equal to the code size is allowed and means the state after the last instruction. A start
  // beyond the wanted pc is refused, as the run would begin past it.
  if(format.isEmpty() || at.pc > bc.code.size() || (resumeFrom != nullptr && resumeFrom->pc > at.pc))
    return Failed;
  return runWith(
      bc, format, target, nullptr, 0,
      [&](RunContext& rc) {
        if(resumeFrom != nullptr && resumeFrom->taken)
          resume(rc, *resumeFrom, false);
        rc.takeAt     = &at;
        // The run ends as soon as the checkpoint is taken. If a jump skips over that pc, nothing
        // is taken and the result is Failed.
        rc.stopAtTake = true;
      },
      [&](RunContext&) { return at.taken ? Done : Failed; });
}

int32_t MaterialExec::execWidened(const Designer::MaterialBytecode& bc, ChannelSet& out, const ExecTarget& target,
                                  const RunCheckpoint& from, const std::vector<uint8_t>& widened,
                                  std::span<const Substitute> substitutes) {
  if(out.format.isEmpty() || !from.taken || widened.size() != bc.code.size())
    return Failed;
  return runWith(
      bc, out.format, target, nullptr, 0,
      [&](RunContext& rc) {
        // The registers borrow the checkpoint's textures here, so the checkpoint has to stay alive
        // and unchanged during the run.
        resume(rc, from, true);
        // Substitutes go in after the resume because they replace what the checkpoint put in those
        // registers. They are borrowed too; null textures and registers outside the file are
        // skipped.
        for(const Substitute& s : substitutes)
          if(s.texture != nullptr && s.reg.reg < registers->registers.size())
            registers->registers[s.reg.reg].setTexture(s.texture);
        rc.widened = &widened;
      },
      [&](RunContext& rc) {
        writeOutputs(rc, out[target.tile]);
        return Done;
      });
}

int32_t MaterialExec::execRegion(const Designer::MaterialBytecode& bc, const PixelFormat& format,
                                 const ExecTarget& target, const RunCheckpoint& from, const RegionPlan& plan,
                                 const Clip& clip, const OutputVisitor& finish) {
  if(format.isEmpty() || !from.taken || !plan.possible || plan.clipped.size() != bc.code.size())
    return Failed;
  return runWith(
      bc, format, target, nullptr, 0,
      [&](RunContext& rc) {
        resume(rc, from, true);
        rc.region     = &plan;
        rc.regionClip = clip;
      },
      [&](RunContext& rc) {
        // The outputs have to be used inside this call: some may borrow textures of the checkpoint
        // or of the region, and the region's textures are dropped right after it.
        finish(rc.outputs, rc.outputsWindowed);
        // The run's region-sized textures go back with its registers.
        std::fill(registers->windowed.begin(), registers->windowed.end(), Tempest::Texture2d());
        return Done;
      });
}

// The common frame of the runs. A prepare that is not Done returns before any register is touched,
// so the caller can simply try again. Arguments are bound before begin, because a resume in begin
// overwrites those registers with the checkpoint's values and empties the ones already used up.
int32_t MaterialExec::runWith(const Designer::MaterialBytecode& bc, const PixelFormat& format, const ExecTarget& target,
                              const Variant* args, size_t count, const std::function<void(RunContext&)>& begin,
                              const std::function<int32_t(RunContext&)>& end) {
  RunTarget  runTarget;
  RunContext rc;
  startRun(rc, runTarget, target, format, bc);
  if(const int32_t code = prepare(rc, bc); code != Done)
    return code;
  const CommitScope commitAtEnd{runScope};

  startRegisters(bc);
  bindArguments(rc, bc, args, count);
  begin(rc);
  if(const int32_t code = run(rc, bc); code != Done)
    return code;
  if(const int32_t code = end(rc); code != Done)
    return code;
  // A bake requested during the run changes only the result code; end has already handed over the
  // outputs by then.
  return runTarget.bakeRequested ? WaitForBaker : Done;
}

void MaterialExec::writeOutputs(RunContext& rc, ChannelTargets& slots) {
  for(size_t i = 0; i < ChannelCount; ++i) {
    GpuValue& v = rc.outputs[i];
    switch(v.tag()) {
    // A channel the program left empty does not touch its slot, which keeps what it held.
    case GpuValue::Empty:
      break;
    case GpuValue::Constant: {
      const auto c = v.constantValue();
      slots.ensure(device, i, allEqual(c) ? Tempest::TextureFormat::R8 : Tempest::TextureFormat::RGBA8, 1, 1);
      clear(slots[i], c);
      // The red as the 8-bit texel keeps it.
      const float red = std::round(std::clamp(c[0], 0.f, 1.f) * 255.f) / 255.f;
      // Red 0.5 gives 127.5, which rounds to 128, so both ends of the range are 128/255, about
      // 0.502. Red 2 is clamped and gives 1.
      slots.setRedRange(i, RedRange{red, red});
      break;
    }
    case GpuValue::Owned:
      slots.set(i, v.takeTexture());
      break;
    // storeOutput passes on a borrowed texture only in a region's run, and execRegion hands its
    // outputs to the visitor instead of coming here.
    case GpuValue::Borrowed:
      fatalError("OP_PRESENT cannot return a pointer");
    }
  }
}

// Visits the items with an empty function, since only the load state matters here. The first item
// that is not ready ends the pass with TryAgain, and the items after it are not visited in this
// call; any other result lets the run go on.
int32_t MaterialExec::prepare(RunContext& rc, const Designer::MaterialBytecode& bc) {
  const auto nothing = [](auto&) {};
  for(const ProjectItem& item : bc.itemTable()) {
    if(item.hasStatus())
      continue;
    int32_t r = ProjectItem::Visited;
    switch(item.kind()) {
    case AssetKind::Image:
    case AssetKind::Environment:
      r = item.visit<Tempest::Texture2d>(nothing, ProjectItem::Read);
      break;
    case AssetKind::NodeMaterial:
      r = item.visit<Designer::MaterialBytecode>(nothing, ProjectItem::Read);
      break;
    default:
      // Masks and functions are started by the calls that reach them.
      break;
    }
    if(r == ProjectItem::NotReady)
      return TryAgain;
  }
  return checkMeshMaps(rc, bc);
}

void MaterialExec::bindArguments(RunContext& rc, const Designer::MaterialBytecode& bc, const Variant* args,
                                 size_t count) {
  RegisterFile& file = *registers;
  rc.argumentTextures.clear();
  // Sized once, before the loop: the registers keep pointers to the textures of these targets, and
  // growing the vector later would move them.
  rc.argumentTextures.resize(bc.arguments.size());
  // Registers 0 and 1 start as constant ones, and the arguments follow, so argument 0 lives in
  // register 2.
  for(uint16_t r = 0; r < 2 && r < file.registers.size(); ++r)
    file.registers[r].setConstant({1, 1, 1, 1});

  for(size_t i = 0; i < bc.arguments.size(); ++i) {
    const size_t reg = i + 2;
    if(reg >= file.registers.size())
      continue;
    const Designer::Argument& arg = bc.arguments[i];
    static const Variant      none;
    const Variant&            v    = i < count ? args[i] : none;
    GpuValue&                 dst  = file.registers[reg];
    const TypeDimension       kind = arg.type != nullptr ? arg.type->dimension : TypeDimension::Vec4;
    if(kind == TypeDimension::Generic)
      fatalError("invalid function call");
    if(kind == TypeDimension::Texture) {
      RenderTarget& t = rc.argumentTextures[i];
      // An image not loaded yet stands as black for this run; its load has been requested.
      auto copyImage = [&](const ProjectItem& item) {
        item.visit<Tempest::Texture2d>(
            [&](Tempest::Texture2d& image) {
              // The argument gets a copy of the image, so the register does not depend on the
              // item's texture after the visit.
              t = RenderTarget(device, image.format(), image.w(), image.h());
              copyTexture(t, image);
            },
            ProjectItem::Read);
      };
      ProjectItem item;
      if(v.tryGetItem(item)) {
        // An item given by the caller settles the choice even when its image is not loaded: the
        // result is then black, not the argument's default image.
        copyImage(item);
      } else if(const ::Vec4* c = v.getVec4()) {
        const GpuValue::Vec4 colour = {c->x, c->y, c->z, c->w};
        t                           = RenderTarget(device, ctx.attachmentFormats, PixelFormat::fromColor(colour));
        clear(t, colour);
      } else if(arg.defaultValue.tryGetItem(item)) {
        copyImage(item);
      }
      dst.setTexture(t.isEmpty() ? &black : &t.texture());
      continue;
    }
    GpuValue::Vec4 c = argumentConstant(v, arg);
    // Fits the constant to the argument's type. From {0.2, 0.4, 0.6, 0.8}, Vec1 gives 0.2 in all
    // four components, Vec2 gives {0.2, 0.4, 0, 0} and Vec3 gives {0.2, 0.4, 0.6, 0}.
    switch(kind) {
    case TypeDimension::Vec1:
      c = {c[0], c[0], c[0], c[0]};
      break;
    case TypeDimension::Vec2:
      c[2] = c[3] = 0;
      break;
    case TypeDimension::Vec3:
      c[3] = 0;
      break;
    default:
      break;
    }
    dst.setConstant(c);
  }
}

// Checkpoints are taken before the instruction at their pc runs. After an instruction its preview
// is shown and then the registers it used last are emptied; cases that end in continue skip both,
// and their registers go with the next release. Jumps and records work by setting pc to one before
// the next instruction, since the loop adds one.
int32_t MaterialExec::run(RunContext& rc, const Designer::MaterialBytecode& bc) {
  RegisterFile& file = *registers;
  const auto    code = bc.codeSpan();
  for(; file.pc < code.size(); ++file.pc) {
    if(rc.takeAlso != nullptr && !rc.takeAlso->taken && rc.takeAlso->pc == file.pc)
      takeCheckpoint(rc, *rc.takeAlso);
    if(rc.takeAt != nullptr && !rc.takeAt->taken && rc.takeAt->pc == file.pc) {
      // When the run stops here, the textures are moved into the checkpoint instead of copied, as
      // no later instruction reads the registers.
      takeCheckpoint(rc, *rc.takeAt, rc.stopAtTake);
      if(rc.stopAtTake)
        return Done;
    }
    const Instruction&       ins  = code[file.pc];
    const size_t             at   = file.pc;
    const Instruction*       next = at + 1 < code.size() ? &code[at + 1] : nullptr;
    std::optional<ClipScope> clipped;
    rc.clippedPass = rc.region != nullptr && rc.region->clipped[at] != 0;
    if(rc.clippedPass)
      clipped.emplace(*this, rc.regionClip);
    // Records an instruction reads must all be there.
    if(recordCount(ins) > 0 && recordCount(ins) >= code.size() - at)
      return Failed;
    switch(ins.op) {
    case Opcode::Nop:
      continue;
    case Opcode::StoreOutput:
      storeOutput(rc, ins);
      break;
    case Opcode::Jump:
      // The release after the switch sees this pc, so registers last used inside the skipped
      // stretch are emptied at once. With a target of 12, pc becomes 11 and all entries up to 11
      // are released.
      file.pc = ins.imm - 1;
      break;
    case Opcode::JumpIfZero:
      // Only the first component decides. If the operand is a texture, its texel (0, 0) is read
      // back from the GPU here.
      if(std::abs(value(ins.operands[0]).toConstant(*this)[0]) < kJumpTolerance)
        file.pc = ins.imm - 1;
      continue;
    case Opcode::Call: {
      // Steps over the records before the call runs: a call at 10 with imm 3 sets pc to 15, and
      // the loop goes on at 16. Operands named in the records thus count as dying in this call,
      // while next still points to the first record.
      file.pc += ins.imm + 2;
      if(const int32_t r = execCall(rc, ins, next); r != Done)
        return r;
      break;
    }
    case Opcode::TileSampler: {
      file.pc += 2;
      if(const int32_t r = execInstruction(rc, ins, next); r != Done)
        return r;
      break;
    }
    case Opcode::FillMapper: {
      file.pc += 1;
      if(const int32_t r = execInstruction(rc, ins, next); r != Done)
        return r;
      break;
    }
    case Opcode::MergeLayerProjected:
    case Opcode::MergeLayerPainted: {
      file.pc += ins.imm;
      if(const int32_t r = execInstruction(rc, ins, next); r != Done)
        return r;
      break;
    }
    case Opcode::PreviewBlock:
      // Jumps over the block's instructions, which run only outside calls and when previews are
      // wanted. The release below also empties registers last used inside the block.
      if(rc.inCall || rc.previews == nullptr)
        file.pc = ins.imm - 1;
      break;
    default:
      if(const int32_t r = execInstruction(rc, ins, next); r != Done)
        return r;
      break;
    }

    // Must come before release(), which may empty the register being shown. StoreOutput is left
    // out because it may already have moved its operand's texture into the output.
    if(rc.previews != nullptr && ins.source != nullptr && !rc.inCall && ins.op != Opcode::StoreOutput)
      presentValue(rc, ins);
    file.release();
  }
  // The loop never visits the index just past the code, so a checkpoint asked for there is taken
  // here.
  if(rc.stopAtTake && !rc.takeAt->taken && rc.takeAt->pc == file.pc)
    takeCheckpoint(rc, *rc.takeAt, true);
  return Done;
}

// Saves constants by value and textures as targets of the checkpoint's own. With move, owned
// textures leave their registers, so the run cannot go on afterwards; borrowed ones are copied
// either way, since their owner may not live as long. Registers are appended, so the caller has to
// clear the list first.
void MaterialExec::takeCheckpoint(RunContext& rc, RunCheckpoint& into, bool move) {
  // Everything still held here is read after pc: the registers are emptied after their last use.
  auto& regs = registers->registers;
  for(size_t r = 0; r < regs.size(); ++r) {
    GpuValue& v = regs[r];
    if(v.tag() == GpuValue::Empty)
      continue;
    RunCheckpoint::Register& saved = into.registers.emplace_back();
    saved.reg                      = uint32_t(r);
    if(v.tag() == GpuValue::Constant) {
      saved.constant = v.constantValue();
      continue;
    }
    saved.isTexture = true;
    if(move && v.tag() == GpuValue::Owned) {
      saved.texture = v.takeTexture();
      continue;
    }
    const Tempest::Texture2d& t = v.texture();
    saved.texture               = RenderTarget(device, t.format(), t.w(), t.h());
    copyAsIs(saved.texture, t);
  }
  into.hasPreviews = rc.previews != nullptr;
  if(rc.previews != nullptr)
    into.previews = rc.previews->copy(*this);
  into.taken = true;
}

// Puts the saved values into registers already set up for the same code. Borrowed textures cost no
// copy, and since diesHere and targetFor look for owned targets, later instructions neither take
// nor overwrite them.
void MaterialExec::resume(RunContext& rc, const RunCheckpoint& from, bool borrow) {
  RegisterFile& file = *registers;
  for(const RunCheckpoint::Register& saved : from.registers) {
    if(saved.reg >= file.registers.size())
      continue;
    GpuValue& v = file.registers[saved.reg];
    if(!saved.isTexture) {
      v.setConstant(saved.constant);
      continue;
    }
    // Borrowed, a register is never drawn onto in place (it is not the register's own).
    if(borrow) {
      v.setTexture(&saved.texture.texture());
      continue;
    }
    // A copy of its own, as in the run that took it: later layers may draw onto it in place.
    const Tempest::Texture2d& t = saved.texture.texture();
    RenderTarget              copy(device, t.format(), t.w(), t.h());
    copyAsIs(copy, t);
    v.setAttachment(std::move(copy));
  }
  file.pc = from.pc;
  // Catches up with the releases of the skipped instructions, which also empties argument
  // registers used only before the checkpoint. The test is < because the instruction at from.pc
  // has yet to run and may still read its operands.
  while(file.releaseCursor < file.releaseSchedule.size() &&
        file.releaseSchedule[file.releaseCursor].lastUse < from.pc) {
    file.registers[file.releaseSchedule[file.releaseCursor].reg].reset();
    ++file.releaseCursor;
  }
  if(rc.previews != nullptr && from.hasPreviews)
    *rc.previews = from.previews.copy(*this);
}

void MaterialExec::presentValue(RunContext& rc, const Instruction& ins) {
  GpuValue& v = value(ins.operands[0]);
  switch(v.tag()) {
  case GpuValue::Constant: {
    RenderTarget t(device, Tempest::TextureFormat::RGBA8, 1, 1);
    clear(t, v.constantValue());
    presentPreview(rc, ins, t.texture());
    break;
  }
  case GpuValue::Borrowed:
  case GpuValue::Owned:
    presentPreview(rc, ins, v.texture());
    break;
  case GpuValue::Empty:
    break;
  }
}

void MaterialExec::presentPreview(RunContext& rc, const Instruction& ins, const Tempest::Texture2d& texture) {
  if(rc.previews == nullptr)
    return;
  if(int32_t(texture.w()) <= 0 || int32_t(texture.h()) <= 0) {
    Tempest::Log::e("invalid priview");
    return;
  }
  // The output node's picture is stored under the node alone; the same texture may then also get a
  // thumbnail under the key that includes the output.
  if(ins.source == rc.target->target.outputNode)
    rc.previews->setOutput(*this, PreviewSet::keyOf(ins.source), texture, ins.sourceOutput);
  // Each output of a node has a cell of its own. A node read inside a condition's branch is
  // emitted again for the readers after it, and computes the same value twice: it keeps the
  // cell of the first.
  const uint64_t key = PreviewSet::keyOf(ins.source, ins.sourceOutput);
  if(ins.noThumbnail == 0 && !rc.previews->contains(key))
    rc.previews->add(*this, key, texture);
}

void MaterialExec::storeOutput(RunContext& rc, const Instruction& ins) {
  const size_t channel = OpcodeAccess::storedChannel(ins);
  GpuValue&    src     = value(ins.operands[0]);
  GpuValue&    dst     = rc.outputs[channel];
  // A region-sized texture is stored as it is: it stands for the region of the image.
  const bool windowed         = rc.region != nullptr && isWindowed(ins.operands[0]);
  rc.outputsWindowed[channel] = windowed;
  switch(src.tag()) {
  case GpuValue::Empty:
    dst.reset();
    break;
  case GpuValue::Constant:
    dst.setConstant(src.constantValue());
    break;
  case GpuValue::Owned:
    // The last reader takes the target itself and saves a copy. If a later instruction still reads
    // the register, the case falls through and the output gets a copy.
    if(registers->diesHere(ins.operands[0])) {
      dst.setAttachment(src.takeTexture());
      break;
    }
    [[fallthrough]];
  case GpuValue::Borrowed: {
    const Tempest::Texture2d& t = src.texture();
    // A region's run reads its outputs within the region, while whatever it borrows lives.
    if(rc.region != nullptr && src.tag() == GpuValue::Borrowed) {
      dst.setTexture(&t);
      break;
    }
    RenderTarget copy(device, t.format(), t.w(), t.h());
    {
      std::optional<ClipScope> clipped;
      // In a region's run a full-sized texture is copied only within the region. A windowed one is
      // already the region's size, so it is copied without the clip.
      if(rc.region != nullptr && !windowed)
        clipped.emplace(*this, rc.regionClip);
      copyAsIs(copy, t);
    }
    dst.setAttachment(std::move(copy));
    break;
  }
  }
}

// Sends an instruction to the group that implements it. An opcode number beyond the known ones is
// skipped with Done, while those the loop handles itself give Failed if they arrive here.
int32_t MaterialExec::execInstruction(RunContext& rc, const Instruction& ins, const Instruction* next) {
  const uint8_t op = uint8_t(ins.op);
  if(op >= Designer::OpcodeCount)
    return Done;
  switch(ins.op) {
  // Handled by the run loop itself.
  case Opcode::Nop:
  case Opcode::StoreOutput:
  case Opcode::Jump:
  case Opcode::JumpIfZero:
  case Opcode::Call:
  case Opcode::PreviewBlock:
    return Failed;
  case Opcode::Constant: {
    float* c = constantResult(ins.operands[0]);
    c[0]     = ins.imm4.x;
    c[1]     = ins.imm4.y;
    c[2]     = ins.imm4.z;
    c[3]     = ins.imm4.w;
    return Done;
  }
  case Opcode::Move:
    execMove(ins);
    return Done;
  case Opcode::Image:
    return execImage(rc, ins);
  case Opcode::Channel:
  case Opcode::MergeRgba:
    return execChannels(rc, ins);
  case Opcode::MeshMap:
    return execMeshMap(rc, ins);
  case Opcode::Distance:
  case Opcode::Dilation:
  case Opcode::Fill:
  case Opcode::FillToSize:
  case Opcode::FillToGradient:
  case Opcode::FillToPosition:
  case Opcode::FillToColor:
  case Opcode::FillToRandom:
  case Opcode::FillMapper:
    return execFill(rc, ins, next);
  case Opcode::EffectTexture:
  case Opcode::MergeLayerProjected:
  case Opcode::MergeLayerPainted:
  case Opcode::DisplacementToNormal:
    return execLayer(rc, ins, next);
  case Opcode::Mix:
    return execMath(rc, ins);
  default:
    break;
  }
  // The range tests rely on the order of the Opcode values: an opcode inserted between Add and Sin
  // would go to execMath. What no test claims ends in execFilter, including GradientMap, which
  // lies inside the generator range but is excluded from it.
  if(op >= uint8_t(Opcode::Add) && op <= uint8_t(Opcode::Sin))
    return execMath(rc, ins);
  if((op >= uint8_t(Opcode::TexCoord) && op <= uint8_t(Opcode::Polygon) && ins.op != Opcode::GradientMap) ||
     ins.op == Opcode::PixelNoise || ins.op == Opcode::FractalNoise)
    return execGenerator(rc, ins);
  return execFilter(rc, ins, next);
}

void MaterialExec::execMove(const Instruction& ins) {
  const ValueId dst = ins.operands[0];
  const ValueId src = ins.operands[1];
  GpuValue&     s   = value(src);
  switch(s.tag()) {
  case GpuValue::Empty:
    value(dst).reset();
    return;
  case GpuValue::Constant: {
    const auto c = s.constantValue();
    value(dst).setConstant(c);
    return;
  }
  case GpuValue::Owned:
    // On the source's last use the texture changes registers without a GPU pass; otherwise both
    // registers need a texture of their own.
    if(registers->diesHere(src)) {
      moveRegister(dst, src);
      return;
    }
    [[fallthrough]];
  case GpuValue::Borrowed: {
    // Held by value because targetFor may replace what the destination register holds before the
    // copy is drawn.
    const Tempest::Texture2d t = s.texture();
    copyAsIs(targetFor(dst, t.format(), t.w(), t.h()), t);
    return;
  }
  }
}

void MaterialExec::copyAsIs(RenderTarget& target, const Tempest::Texture2d& texture) {
  // A copy of the same size reads each texel at its centre: filtering could only blur it. So
  // does a copy into a window of the texture's size.
  const Clip& win      = window();
  // True when the target has the size of the window's rect and the texture the window's full w by
  // h. With a 256x256 rect in a 2048x2048 window, a 256x256 target and a 2048x2048 texture still
  // match texel for texel, although their sizes differ.
  const bool  windowed = !win.isEmpty() && target.w() == uint32_t(win.rect.w) && target.h() == uint32_t(win.rect.h) &&
                        texture.w() == win.w && texture.h() == win.h;
  if(windowed || (target.w() == texture.w() && target.h() == texture.h()))
    drawTextures(target, {texture}, pipelines.tex_pipe, Tempest::Sampler::nearest(), false);
  else
    blitAnisotropic(target, texture);
}
