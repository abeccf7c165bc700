#pragma once

#include "platform/gfx/sampler.h"
#include "platform/gfx/textureformat.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <span>
#include <string>

// The states the full-screen passes have drawn in: the pipeline, the format of the target, and
// per texture its format, whether each side is a power of two and the sampler that reads it. A
// software device compiles a program for each such state at its first draw, on the GPU's one
// queue: a state first drawn in a stroke's step holds that step and the frames behind it. Kept so
// that what a rehearsal leaves to compile can be told. Any thread.
class DrawStates {
  public:
    // Nothing is recorded until someone who tells the states apart asks for it: every
    // full-screen pass would otherwise make and look up its key for nobody.
    void startRecording() { recording.store(true); }
    bool isRecording() const { return recording.load(std::memory_order_relaxed); }

    struct Texture {
        Tempest::TextureFormat format = Tempest::TextureFormat::Undefined;
        uint32_t               w = 0, h = 0;
        Tempest::Sampler       sampler;
    };

    // Records the state; true when it was not drawn before.
    bool note(const void* pipeline, Tempest::TextureFormat target, std::span<const Texture> textures);
    // How many states have been drawn.
    uint64_t count() const;

  private:
    std::atomic<bool>     recording{false};
    mutable std::mutex    lock;
    std::set<std::string> seen;
};
