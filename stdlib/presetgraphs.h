#pragma once

#include "designer/nodegraph.h"

#include <memory>
#include <span>

namespace StdLib {

// One node graph of the standard library: where it lies in the project and how it is made.
struct PresetGraph {
    const char* path;
    std::unique_ptr<Designer::NodeGraph> (*build)();
};

// Every graph the program opens by name: the mask blend, the node palette's presets and the
// smart masks of the layer menu.
std::span<const PresetGraph> presetGraphs();

// The blend of a new mask value into the mask so far, for the modes that have no instruction
// of their own. Arguments "mode", "src" (the new value), "dst" (the mask so far), "opacity";
// the result is clamp(mix(dst, blend(src, dst, mode), opacity)) in the albedo channel. It
// uses only per-pixel arithmetic so that it runs as a single fragment pass.
std::unique_ptr<Designer::NodeGraph> blendGraph();

}
