#pragma once

#include "app/foundation/vec.h"
#include "paint/brushsettings.h"

#include <cstdint>
#include <vector>

struct Bounds;

namespace Serialize {
class Reader;
class Writer;
}

namespace Paint {

// One recorded brush or fill stroke: the brush state it was painted with and its path. A
// painted effect keeps its strokes in painting order and can redraw them exactly, since
// every random choice comes from the stroke's own seed.
struct Stroke {
    static constexpr int ChannelCount = int(TextureChannel::Count);
    // Format 0 is the legacy record drawn by the legacy brushes; new strokes are 5.
    static constexpr uint8_t CurrentFormat = 5;
    // What one step of a brush size is: 1/1024 of the UV square, or of the mesh's largest extent.
    static constexpr float SizeUnit = 1.f / 1024.f;

    // Triangles of a mesh chunk to fill: draw indices [first, first + count).
    struct FillRegion {
        uint64_t    chunk                                            = 0;
        uint64_t    first                                            = 0;
        uint64_t    count                                            = 0;
        friend bool operator==(const FillRegion&, const FillRegion&) = default;
    };

    // One dab as the brush passes draw it.
    struct Dab {
        Vec3  position;
        float size = 0;
        Vec3  normal;
        float flow    = 0;
        float zero[3] = {0, 0, 0};
        float angle   = 0;
    };

    uint8_t  format                = CurrentFormat;
    uint32_t seed                  = 0;
    uint64_t textureSet            = 0;
    uint8_t  uvSpace               = 0; // 1: points are UV coordinates; 0: positions on the mesh
    uint8_t  eraser                = 0;
    float    unit                  = SizeUnit;
    float    size                  = 0;
    float    angle                 = 0;
    float    spacing               = 0;
    float    sizeJitter            = 0;
    float    angleJitter           = 0;
    float    flowJitter            = 0;
    float    opacity               = 1.f;
    float    flow                  = 1.f;
    float    hardness              = 0;
    Vec4     colors[ChannelCount]  = {};
    uint8_t  enables[ChannelCount] = {};
    float    maskValue             = 1.f;
    uint32_t brushImage            = 0; // id in the document's image list
    Symmetry symmetry;

    std::vector<Vec3>       points;
    std::vector<Vec3>       normals; // one per point on the mesh
    std::vector<float>      angles;  // direction at each point, radians in [-pi, pi]
    std::vector<FillRegion> regions; // fill strokes only

    // The dabs of the path, before mirroring, for a mesh with these bounds: one at every
    // multiple of the spacing along the polyline (a single point gets one), sizes, angles
    // and flows jittered from the seed. None without points or with a spacing or unit of 0.
    // With `segments`, it receives per dab the index k of the segment (from point k - 1 to
    // point k) that placed it; the dab of a single point gets 0.
    std::vector<Dab> dabs(const Bounds& meshBounds, std::vector<uint32_t>* segments = nullptr) const;

    // One record of the document file in the reader's version. Formats 1 to 4 become 5 once
    // read (the fields they lack keep the defaults); a format above 5 is read as 5 and kept.
    void load(Serialize::Reader& in);
    // Format 0 in the legacy layout, every other in the full layout with its format byte.
    void save(Serialize::Writer& out) const;
};

static_assert(sizeof(Stroke::FillRegion) == 24);
static_assert(sizeof(Stroke::Dab) == 48);

}
