#pragma once

#include "paint/textureset.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Paint {

// Saved images of a painted effect, so that undoing a stroke redraws only the strokes after the
// nearest saved state instead of the effect's whole stroke list.
//
// State n is what the effect's images are after its first n strokes. It lives in a slot owned
// by the stroke command that draws stroke n (the one after it), so that it goes away when the
// undo history lets go of that command; the effect keeps weak references only. The images a
// stroke replaces are the state before it, so keeping a state costs no drawing and no copy of
// the channels the stroke paints.
//
// Kept: the last few states before the current one, and every period-th state, the period
// doubling as the list grows so that no more than PeriodicCount are kept. A byte budget lowers
// both counts for large images, down to the one state before the last stroke, which is always
// kept: it consists of the images the last stroke replaced.
template <class Images>
class StrokeSnapshots {
  public:
    struct State {
        bool                              held = false;
        uint64_t                          set  = 0;
        std::vector<TextureSet::TileSize> sizes; // the set's tile sizes the images were drawn at
        Images                            images;

        void release();
    };
    using Slot = std::shared_ptr<State>;

    static constexpr size_t RecentCount   = 3;
    static constexpr size_t PeriodicCount = 8;
    static constexpr size_t FirstPeriod   = 4;
    static constexpr size_t ByteBudget    = size_t(512) << 20;

    // The slot of state n, shared with whoever holds it already.
    Slot slot(size_t n);
    // The live slot of state n, or null.
    State* find(size_t n) const;

    // Whether state n is kept while the effect has `count` strokes and one state takes
    // `stateBytes` bytes.
    static bool keeps(size_t n, size_t count, size_t stateBytes);

    // The largest n up to `limit` whose state holds images of `set` drawn at `sizes`; null
    // when none does.
    State* nearest(size_t limit, uint64_t set, const std::vector<TextureSet::TileSize>& sizes, size_t& n) const;

    // Releases the images of every state not kept at `count` strokes, and forgets slots whose
    // command is gone.
    void trim(size_t count, size_t stateBytes);
    // Releases every state's images (the effect was redrawn from its strokes).
    void releaseAll();

    // States holding images (for the tests and the benchmarks).
    size_t heldCount() const;

  private:
    std::map<size_t, std::weak_ptr<State>> slots;
};

// The tile sizes a set's targets are drawn at.
std::vector<TextureSet::TileSize> drawnSizes(const TextureSet& set);

}
