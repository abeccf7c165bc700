#pragma once

#include "gpu/channelset.h"
#include "platform/gfx/device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// Two compositions are the same within the composition's tolerance: the same channels, sizes
// and formats, and no byte of any texel more than one step apart.
inline void expectSameComposition(Tempest::Device& dev, const ChannelSet& a, const ChannelSet& b) {
  ASSERT_EQ(a.size(), b.size());
  for(size_t t = 0; t < a.size(); ++t)
    for(size_t k = 0; k < ChannelTargets::Count; ++k) {
      SCOPED_TRACE("tile " + std::to_string(t) + " channel " + std::to_string(k));
      const RenderTarget& x = a[t][k];
      const RenderTarget& y = b[t][k];
      ASSERT_EQ(x.isEmpty(), y.isEmpty());
      if(x.isEmpty())
        continue;
      ASSERT_EQ(x.w(), y.w());
      ASSERT_EQ(x.format(), y.format());
      const auto p = dev.readTexels(x.texture());
      const auto q = dev.readTexels(y.texture());
      ASSERT_EQ(p.size(), q.size());
      size_t off = 0;
      for(size_t i = 0; i < p.size(); ++i)
        off += std::abs(int(p[i]) - int(q[i])) > 1 ? 1 : 0;
      EXPECT_EQ(off, 0u) << "bytes differing by more than one step";
    }
}
