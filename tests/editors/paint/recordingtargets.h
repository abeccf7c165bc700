#pragma once

// Stroke targets that only remember what was asked of them: each draw as (tile, first point,
// whether the tile was cleared just before), and the clears that no draw followed.

#include "editors/paint/strokerecorder.h"

#include <vector>

namespace ZorvaTest {

struct DrawCall {
    size_t      tile                                         = 0;
    size_t      count                                        = 0;
    bool        cleared                                      = false;
    friend bool operator==(const DrawCall&, const DrawCall&) = default;
};

class RecordingTargets : public StrokeRecorder::Targets {
  public:
    explicit RecordingTargets(size_t tiles) : cleared(tiles, false) {}

    size_t tileCount() const override { return cleared.size(); }
    void   clear(size_t tile) override {
      cleared.at(tile) = true;
      ++clears;
    }
    void draw(size_t tile, const Paint::Stroke& s, size_t firstPoint) override {
      calls.push_back(DrawCall{tile, firstPoint, cleared.at(tile)});
      cleared.at(tile) = false;
      lastPoints       = s.points.size();
    }
    // The draws since the last call, and forgets them.
    std::vector<DrawCall> take() {
      auto c = std::move(calls);
      calls.clear();
      return c;
    }

    std::vector<bool>     cleared;
    std::vector<DrawCall> calls;
    size_t                clears     = 0;
    size_t                lastPoints = 0;
};

}
