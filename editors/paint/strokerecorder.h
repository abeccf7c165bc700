#pragma once

#include "editors/paint/meshpicker.h"
#include "editors/paint/tangentframe.h"
#include "paint/brushsettings.h"
#include "paint/mesh.h"
#include "paint/stroke.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The recording half of the paint canvas: a press copies the brush into the stroke, every
// picked point is added with its normal and brush angle, and the new dabs are drawn into the
// stroke targets at once, so that the artist sees the stroke while painting it. Only the new
// segment is drawn per point; the targets are cleared and redrawn from the start for the
// first two points and whenever a straight-line point replaces the last one.
class StrokeRecorder {
  public:
    // Where the dabs go: one target per UV tile of the painted texture set.
    class Targets {
      public:
        virtual ~Targets()               = default;
        virtual size_t tileCount() const = 0;
        // Once per recorded point, before its tiles are drawn.
        virtual void prepare(const Paint::Stroke&) {}
        virtual void clear(size_t tile) = 0;
        // Draws the dabs of the segments that end at or after point firstPoint.
        virtual void draw(size_t tile, const Paint::Stroke& stroke, size_t firstPoint) = 0;
    };

    // Takes the brush's settings for the next stroke. The brush angle is kept in degrees by
    // the panels; the stroke carries radians.
    void press(const BrushSettings& brush, uint64_t textureSet, bool uvSpace);

    // Records the hit and draws what changed. `replace` holds the straight-line modifier:
    // from the second point on, the last point follows the pointer instead of a new one being
    // appended. `force` records the point even when it repeats the last one. False when
    // nothing was recorded.
    bool addPoint(const MeshPicker::Hit& hit, bool uvSpace, bool replace, bool force, bool directional,
                  const FrameAxes& viewAxes, Targets& targets);

    // Empties the point lists; the settings stay until the next press. The targets keep the
    // stroke: the next stroke's first point clears them.
    void clearPoints();

    // A new brush image list: the stroke forgets its brush image.
    void forgetBrushImage() { current.brushImage = 0; }

    const Paint::Stroke& stroke() const { return current; }

  private:
    Paint::Stroke current;
};

// The fill regions of an island for the texture set: triangles of chunks of other materials
// are left out, and consecutive triangles of one chunk are merged into one range of draw
// indices.
std::vector<Paint::Stroke::FillRegion> fillRegions(const std::vector<Mesh::TriangleRef>& island, const Mesh& mesh,
                                                   uint64_t textureSet);
