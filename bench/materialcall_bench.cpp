// Calls of a 20-instruction maths function from a material at 256² and 512²: the one-pass
// shortcut against the interpreted call with a power-of-two texture argument, and a result-cache
// hit against a miss with a constant argument.

#include "app/foundation/projectitem.h"
#include "bench/deliveredgraphitem.h"
#include "bench/gfxbench.h"
#include "bench/programheap.h"
#include "compiler/fragmentprogram.h"
#include "compiler/materialexec.h"
#include "compiler/resultcache.h"
#include "designer/nodegraph.h"
#include "designer/type.h"
#include "gpu/gpucontext.h"
#include "gpu/rendertargetpool.h"
#include "tests/compiler/program.h"

using Designer::Opcode;
using ZorvaTest::Program;

namespace {

// Four rounds of the five operations in the body's switch: i = 0, 5, 10 and 15 add, and the last
// step, i = 19, takes the absolute value.
constexpr size_t BodyLength = 20;

using FunctionItem = ZorvaBench::DeliveredGraphItem;

// x, then 20 additions, products, differences, fracts and absolutes with constants.
Designer::MaterialBytecode body(bool textureArgument, Tempest::Device* pipelineDevice) {
  Program p(1);
  // The flag has to match the one given to caller, which fills this argument with either a texture
  // or a constant.
  p.bc.arguments[0].type = textureArgument ? &Designer::Types::texture : &Designer::Types::vec4;
  p.bc.arguments[0].name = "x";
  const auto k           = p.constant({0.75f, 0.5f, 0.25f, 1});
  // A constant argument still has to make a picture: start from the coordinates.
  auto v =
      textureArgument ? Program::argument(0) : p.op(Opcode::Add, {p.op(Opcode::TexCoord, {}), Program::argument(0)});
  for(size_t i = 0; i < BodyLength; ++i) {
    switch(i % 5) {
    case 0:
      v = p.op(Opcode::Add, {v, k});
      break;
    case 1:
      v = p.op(Opcode::Mul, {v, k});
      break;
    case 2:
      v = p.op(Opcode::Sub, {v, k});
      break;
    case 3:
      v = p.op(Opcode::Fract, {v});
      break;
    default:
      v = p.op(Opcode::Abs, {v});
      break;
    }
  }
  p.store(v);
  p.bc.resultKind = int16_t(Designer::NodeKind::Return);
  // Without a device the bytecode keeps no pipeline, which is how the same body also serves as the
  // interpreted variant. The null test comes first because the device is dereferenced below.
  if(pipelineDevice != nullptr && FragmentProgram::qualifies(p.bc))
    p.bc.pipeline = std::make_shared<const Tempest::RenderPipeline>(
        FragmentProgram::pipeline(*pipelineDevice, FragmentProgram::toSpirv(p.bc)));
  return p.bc;
}

// A material calling the function with the coordinates (a texture of the run's size) or a
// constant, storing its albedo.
Designer::MaterialBytecode caller(const ProjectItem& fn, bool textureArgument) {
  Program    p;
  const auto arg                 = textureArgument ? p.op(Opcode::TexCoord, {}) : p.constant({0.1f, 0.2f, 0.3f, 1});
  // The call is written with raw rather than op, so its result register is taken from the
  // program's counter by hand; the increment keeps later values off it.
  const auto res                 = Program::Value{Designer::ValueClass::Texture, 0, p.next++};
  auto&      call                = p.raw(Opcode::Call, 1);
  call.operands[0]               = res;
  // Index into the program's items, where fn is pushed below as the sole entry.
  call.item                      = 0;
  // The call's remaining operands travel in the three Nops right after it, the argument last, so
  // nothing may be inserted between them.
  p.raw(Opcode::Nop).operands[0] = Program::reg(0);
  p.raw(Opcode::Nop).operands[0] = Program::reg(1);
  p.raw(Opcode::Nop).operands[0] = arg;
  p.store(res);
  p.bc.items.push_back(fn);
  return p.bc;
}

// Member order matters: ctx is built from dev and exec from ctx, and exec, declared last, is
// destroyed first.
struct Setup {
    Tempest::Device& dev = ZorvaBench::device();
    GpuContext       ctx{dev};
    RenderTargetPool pool;
    ResultCache      cache;
    MaterialExec     exec{ctx};
};

// Built on the first call and then shared by both benchmarks at every size, so the cache's
// contents carry over from one run to the next.
Setup& setup() {
  static Setup s;
  return s;
}

void shortcutAgainstInterpreted(benchmark::State& st) {
  Setup&                  s    = setup();
  const uint32_t          side = uint32_t(st.range(0));
  // The two items hold the same instructions and differ only in the pipeline, so the ratio
  // compares the ways of calling and not the work.
  FunctionItem            onePass("one_pass.nfn", body(true, &s.dev));
  FunctionItem            interpreted("interpreted.nfn", body(true, nullptr));
  const auto              fast = caller(onePass.item, true);
  const auto              slow = caller(interpreted.item, true);
  ChannelSet              out(1, PixelFormat{int32_t(side), int32_t(side), 8, 4, false});
  ZorvaBench::PairedTimer timer(st, "x_interpreted");
  for(auto _ : st)
    timer.run([&] { s.exec.exec(slow, out, {}, nullptr, 0); },
              [&] {
                // SkipWithError marks the run as failed but does not leave the loop.
                if(s.exec.exec(fast, out, {}, nullptr, 0) != MaterialExec::Done)
                  st.SkipWithError("the call failed");
              });
}

void cacheHitAgainstMiss(benchmark::State& st) {
  Setup&         s    = setup();
  const uint32_t side = uint32_t(st.range(0));
  FunctionItem   fn("cached.nfn", body(false, nullptr));
  // An empty material that only supplies an identity: the target and the cache must both name it
  // as the item being painted.
  FunctionItem   paint("mesh.dmat", Designer::MaterialBytecode{});
  const auto     bc = caller(fn.item, false);
  ExecTarget     target;
  target.paintItem = paint.item;
  s.cache.setCurrentItem(paint.item);
  ChannelSet              out(1, PixelFormat{int32_t(side), int32_t(side), 8, 4, false});
  ZorvaBench::PairedTimer timer(st, "x_miss");
  for(auto _ : st)
    timer.run(
        [&] {
          // Dropping the function's results makes the next call a miss; that call evaluates the
          // body again and leaves the result the other callable finds.
          s.cache.invalidateItem(fn.item.storageRef());
          s.exec.exec(bc, out, target, nullptr, 0);
        },
        [&] {
          if(s.exec.exec(bc, out, target, nullptr, 0) != MaterialExec::Done)
            st.SkipWithError("the call failed");
        });
  // Counts the entries in the shared cache once the loop has ended.
  st.counters["cached"] = double(s.cache.size());
}

}

// 512 has four times the pixels of 256 (262144 against 65536), which separates per-pixel cost from
// fixed cost. Real time is used because CPU time would leave out waiting for the GPU.
BENCHMARK(shortcutAgainstInterpreted)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(cacheHitAgainstMiss)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
