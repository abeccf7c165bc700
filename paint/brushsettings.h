#pragma once

#include "app/foundation/texturechannel.h"
#include "app/foundation/vec.h"

#include <cstdint>

// Mirror painting: which planes mirror a stroke and where they lie across the mesh's
// bounding box (-1 its minimum, 0 its centre, 1 its maximum).
struct Symmetry {
    enum Axis : uint32_t { X = 1, Y = 2, Z = 4 };

    uint32_t axes = 0;
    float    x    = 0;
    float    y    = 0;
    float    z    = 0;

    // Plane positions count even when no axis is on: the tool row re-announces any change.
    bool operator!=(const Symmetry& other) const;
    bool operator==(const Symmetry& other) const { return !(*this != other); }
};

// The paint tools' settings, shared by the tool panels, the canvas and the compositor. A new
// stroke copies these fields, so a stroke keeps the settings it was painted with. Sizes and
// spacing are in 1/1024 of the UV square, or of the mesh's largest extent when painting on
// the mesh. A plain value, copied and compared whole and never stored by itself.
struct BrushSettings {
    static constexpr int ChannelCount = int(TextureChannel::Count);
    enum Tool : uint8_t { Brush = 0, Eraser = 1, Fill = 2 };

    BrushSettings();

    uint8_t  tool        = Brush;
    float    size        = 25.f;
    float    angle       = 0.f;
    float    spacing     = 10.f;
    float    flow        = 1.f;
    float    sizeJitter  = 0.f;
    float    angleJitter = 0.f;
    float    flowJitter  = 0.f;
    float    hardness    = 0.f;
    float    opacity     = 1.f;
    Vec4     colors[ChannelCount];
    uint8_t  enables[ChannelCount];
    float    maskValue   = 1.f;
    uint32_t brushImage  = 0; // id in the document's image list; 0 paints with a white square
    uint8_t  directional = 0;
    Symmetry symmetry;

    // Floats compare as floats (a NaN size is never equal); colours compare byte for byte, so
    // 0.0 and -0.0 differ.
    bool operator==(const BrushSettings& other) const;
    bool operator!=(const BrushSettings& other) const { return !(*this == other); }

    // Every field holds the same bits (a NaN matches its copy; the padding between the fields
    // takes no part): how an echo of a record that never compares equal is recognised.
    bool identical(const BrushSettings& other) const;
};

static_assert(sizeof(Symmetry) == 16);
static_assert(sizeof(BrushSettings) == 188, "the brush record is copied whole into strokes and GPU blocks");
