// Op 31: calls of other compiled graphs, with the result cache for top-level calls with
// constant arguments and one fragment pass for small maths-only callees.
#include "compiler/materialexec.h"

#include "app/foundation/itemstorage.h"
#include "compiler/formatrules.h"

#include <algorithm>
#include <bit>

using Designer::Opcode;
using Designer::ValueId;

namespace {

// The test runs after the count has gone up, so from a depth of 0 the 128th nested call is refused
// and at most 127 callees run inside one another.
constexpr int32_t MaxCallDepth = 128;

// Runs `fn` when the scope ends, by return or by exception.
template <class Fn>
class OnScopeExit {
  public:
    explicit OnScopeExit(Fn f) : fn(std::move(f)) {}
    // A destructor is noexcept by default, so an exception leaving fn here would end the process;
    // give it only actions that do not throw.
    ~OnScopeExit() { fn(); }
    // A copy would run the same action a second time, for example popping two calls for one push.
    OnScopeExit(const OnScopeExit&)            = delete;
    OnScopeExit& operator=(const OnScopeExit&) = delete;

  private:
    Fn fn;
};

// The caller register receives a cache entry's value: the constant, or the entry's texture.
void shareInto(GpuValue& dst, const GpuValue& src) {
  // An owned texture is handed on through setTexture and not moved out, so the entry keeps its
  // value for the next hit.
  switch(src.tag()) {
  case GpuValue::Constant:
    dst.setConstant(src.constantValue());
    break;
  case GpuValue::Borrowed:
  case GpuValue::Owned:
    dst.setTexture(&src.texture());
    break;
  case GpuValue::Empty:
    dst.reset();
    break;
  }
}

bool isPowerOfTwo(uint32_t v) { return v != 0 && std::has_single_bit(v); }

}

// The visitor reports through the captured `code`, while resolveCall only tells whether the callee
// could be reached. `code` starts as Done, so if the visitor never ran the result is `resolved`,
// and if it ran and failed its own code wins. `records` must hold n + 2 argument records; only
// null is checked here.
int32_t MaterialExec::execCall(RunContext& rc, const Instruction& ins, const Instruction* records) {
  if(ins.item >= rc.items.size() || records == nullptr)
    return Failed;
  const ProjectItem& callee  = rc.items[ins.item];
  const size_t       n       = size_t(ins.imm);
  int32_t            code    = Done;
  const auto         visitor = [&](const Designer::MaterialBytecode& bc, int32_t revision) {
    RunTarget& run = *rc.target;
    // Depth and active call are both pushed before the guard exists and before the depth test, so
    // the guard undoes exactly these two steps, on a refused call too.
    ++run.callDepth;
    // The entry points at bytecode that is only lent for the visit, so it must be popped before
    // the visitor returns.
    run.activeCalls.push_back(ActiveCall{callee, &bc, revision});
    const OnScopeExit pop([&run] {
      run.activeCalls.pop_back();
      --run.callDepth;
    });
    // A graph calling itself through its own file ends here.
    if(run.callDepth >= MaxCallDepth)
      return code = Failed;
    return code = callFunction(rc, ins, callee, bc, revision, records, n);
  };
  const int32_t resolved = resolveCall(rc, callee, visitor);
  return code != Done ? code : resolved;
}

int32_t MaterialExec::resolveCall(RunContext& rc, const ProjectItem& callee, const CallVisitor& visitor) {
  // A callee already running is not visited again: its item is locked by that visit.
  for(const ActiveCall& active : rc.target->activeCalls)
    if(active.callee == callee) {
      // Bytecode and revision come from the visit still on the stack. Done says only that the
      // visitor was called; its outcome travels through the caller's capture.
      visitor(*active.bytecode, active.revision);
      return Done;
    }
  // Read before the visit: if the revision moves on in between, the result is stamped with the
  // older number and a later comparison rejects it.
  const int32_t revision = callee.storage()->revision();
  const int32_t r        = callee.visit<Designer::MaterialBytecode>(
      [&](Designer::MaterialBytecode& bc) { visitor(bc, revision); }, ProjectItem::Read);
  if(r == ProjectItem::Visited)
    return Done;
  return r == ProjectItem::NotReady ? TryAgain : Failed;
}

// The order of steps matters: arguments are gathered from the caller's registers, then the cache
// is asked, then the register file is swapped for the callee's. value() reads whichever file is
// current, so gathering cannot move below the swap.
int32_t MaterialExec::callFunction(RunContext& rc, const Instruction& ins, const ProjectItem& callee,
                                   const Designer::MaterialBytecode& bc, int32_t revision, const Instruction* records,
                                   size_t n) {
  if(!bc.accepts(n, registers->meshMaps))
    return TryAgain;
  // True means the call still has to be interpreted, false that the single pass has already
  // written the result. A call drawn that way never reaches the cache.
  if(bc.pipeline && !callAsPipeline(rc, ins, bc, records, n))
    return Done;

  // The arguments: constants copied, a dying texture that only this record names moved, any
  // other texture borrowed.
  std::vector<GpuValue> args(n + 2);
  // Record i feeds callee register i, and the n counted arguments start at record 2: n = 3 fills
  // registers 0 to 4.
  for(size_t i = 0; i < n + 2; ++i) {
    const ValueId src = records[i].operands[0];
    if(src.isNone())
      continue;
    GpuValue& v = value(src);
    if(v.tag() == GpuValue::Constant) {
      args[i].setConstant(v.constantValue());
      continue;
    }
    if(!v.isTexture())
      continue;
    // If two records name one register, moving its texture for the first would leave nothing for
    // the second, so both borrow.
    bool shared = false;
    for(size_t j = 0; j < n + 2 && !shared; ++j)
      shared = j != i && records[j].operands[0] == src;
    if(!shared && registers->diesHere(src))
      args[i].setAttachment(v.takeTexture());
    else
      args[i].setTexture(&v.texture());
  }

  ResultCache::Entry* entry = nullptr;
  if(!rc.inCall) {
    const ExecTarget& t = rc.target->target;
    // The tile is part of the key only when the callee uses mesh maps; otherwise 0 stands in and
    // all tiles share one result.
    entry = runScope.lookup(callee.storage(), t.paintItem.storage(), t.textureSet, bc.meshMaps != 0 ? t.tile : 0,
                            args.data(), args.size());
    // The revision is not part of the key. An entry with an old stamp is run again and then
    // overwritten in place.
    if(entry != nullptr && entry->stamp == revision) {
      for(size_t k = 0; k < ChannelCount; ++k)
        if(!ins.operands[k].isNone())
          shareInto(value(ins.operands[k]), entry->outputs[k]);
      return Done;
    }
  }

  // The callee gets its own item table and outputs but the caller's run format. With inCall set,
  // calls nested in it skip the cache, so no further lookup happens here while `entry` is held.
  RunContext inner;
  inner.target    = rc.target;
  inner.runFormat = rc.runFormat;
  inner.items     = bc.itemTable();
  inner.inCall    = true;

  int32_t code = Done;
  {
    // The caller's registers come back whatever the callee does, exceptions included.
    std::unique_ptr<RegisterFile> caller = std::move(registers);
    // Declared after `caller` and so destroyed before it, while `caller` still holds the registers
    // to give back.
    const OnScopeExit             restore([&] { registers = std::move(caller); });
    registers = std::make_unique<RegisterFile>();
    prepareRegisters(*registers, *this, bc);
    // Arguments beyond the callee's register count are dropped.
    for(size_t i = 0; i < args.size() && i < registers->registers.size(); ++i)
      registers->registers[i] = std::move(args[i]);
    code = run(inner, bc);
  }
  // Leaving before the entry is touched keeps its old outputs and stamp consistent with each
  // other.
  if(code != Done)
    return code;

  if(entry != nullptr) {
    entry->stamp = revision;
    // Outputs this caller does not name are stored as well, because the key does not record which
    // ones were asked for.
    for(size_t k = 0; k < ChannelCount; ++k) {
      entry->outputs[k] = std::move(inner.outputs[k]);
      if(!ins.operands[k].isNone())
        shareInto(value(ins.operands[k]), entry->outputs[k]);
    }
    return Done;
  }
  for(size_t k = 0; k < ChannelCount; ++k)
    if(!ins.operands[k].isNone())
      value(ins.operands[k]) = std::move(inner.outputs[k]);
  return Done;
}

// Walks the callee's code computing pixel formats only, to know the output format before drawing.
// True hands the call back to the interpreter; no caller register is written before that, so the
// walk can give up at any point.
bool MaterialExec::callAsPipeline(RunContext& rc, const Instruction& ins, const Designer::MaterialBytecode& bc,
                                  const Instruction* records, size_t n) {
  if(n > MaxProgramArguments)
    return true;
  std::vector<PixelFormat>     formats(std::max<size_t>(bc.registerCount(), n + 2));
  std::vector<ProgramArgument> args(n);
  for(size_t i = 0; i < n; ++i) {
    const ValueId src = records[i + 2].operands[0];
    if(src.isNone())
      continue;
    const GpuValue& v = value(src);
    if(v.isTexture()) {
      const Tempest::Texture2d& t = v.texture();
      // A 512 by 256 texture passes, a 512 by 300 one sends the call to the interpreter.
      if(!isPowerOfTwo(t.w()) || !isPowerOfTwo(t.h()))
        return true;
      args[i].texture = t;
      formats[i + 2]  = PixelFormat::fromTexture(t);
    } else {
      args[i].constant = v.constantValue();
      formats[i + 2]   = PixelFormat::fromColor(v.constantValue());
    }
  }

  const auto  fmt = [&](ValueId id) { return id.reg < formats.size() ? formats[id.reg] : PixelFormat{}; };
  PixelFormat output;
  bool        hasOutput = false;
  for(const Instruction& i : bc.codeSpan()) {
    const uint8_t op = uint8_t(i.op);
    if(i.operands[0].isNone() && i.op != Opcode::Nop && i.op != Opcode::PreviewBlock)
      return true;
    // Grown before `r` is bound, since a resize may reallocate and leave the reference dangling.
    if(!i.operands[0].isNone() && i.operands[0].reg >= formats.size())
      formats.resize(i.operands[0].reg + 1);
    PixelFormat& r = i.operands[0].isNone() ? output : formats[i.operands[0].reg];
    switch(i.op) {
    case Opcode::Nop:
    case Opcode::PreviewBlock:
      continue;
    case Opcode::StoreOutput:
      // Operand 0 is the source here, not a destination, so `r` is not used.
      output    = fmt(i.operands[0]);
      hasOutput = true;
      continue;
    case Opcode::Constant:
      r = PixelFormat::fromColor({i.imm4.x, i.imm4.y, i.imm4.z, i.imm4.w});
      continue;
    case Opcode::Channel:
      r            = fmt(i.operands[1]);
      r.components = 1;
      continue;
    case Opcode::MergeRgba:
      r            = PixelFormat::max(PixelFormat::max3(fmt(i.operands[1]), fmt(i.operands[2]), fmt(i.operands[3])),
                                      fmt(i.operands[4]));
      r.components = 4;
      continue;
    case Opcode::TexCoord:
      r            = PixelFormat{};
      r.width      = rc.runFormat.width;
      r.height     = rc.runFormat.height;
      r.components = 4;
      // Has to match the depth execGenerator picks for TexCoord, or both routes would give
      // different formats.
      r.bits       = rc.runFormat.bits == 16 ? 16 : 8;
      continue;
    case Opcode::Mix:
      r = PixelFormat::max(fmt(i.operands[1]), fmt(i.operands[2]));
      continue;
    default:
      break;
    }
    const bool clamp = (i.imm & 0xFF) != 0;
    // Division and dot products are not among the forms the single pass is trusted with.
    if((op >= uint8_t(Opcode::Add) && op <= uint8_t(Opcode::Mul)) ||
       (op >= uint8_t(Opcode::Diff) && op <= uint8_t(Opcode::GEqual)))
      r = FormatRules::twoInput(i.op, fmt(i.operands[1]), fmt(i.operands[2]), clamp);
    else if(op >= uint8_t(Opcode::Normalize) && op <= uint8_t(Opcode::Sin))
      r = FormatRules::oneInput(i.op, fmt(i.operands[1]), clamp);
    else
      return true;
  }
  // A result of one pixel is a constant: the interpreter hands it back as one.
  if(!hasOutput || output.width < 2 || output.height < 2)
    return true;

  RenderTarget result = runProgram(*bc.pipeline, args, output);
  if(!ins.operands[0].isNone())
    value(ins.operands[0]).setAttachment(std::move(result));
  return false;
}
