// libFuzzer target: a node-graph file read from arbitrary bytes. Bad content keeps defaults
// or marks the graph unreadable; it must never crash, hang or throw.

#include "designer/nodegraph.h"
#include "platform/core/iodevice.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Tempest::MemReader        dev(data, size);
  const Designer::NodeGraph graph(dev);
  (void)graph;
  return 0;
}
