#pragma once

#include "app/foundation/vec.h"

#include <cstdint>

namespace Serialize {
class Reader;
class Writer;
}

// How an image or a node material is laid onto the mesh: through the UV coordinates, or
// projected from the three axes with a blend sharpness. Rotation is in degrees.
struct UvTransform {
    enum Projection : uint8_t { Uv = 0, TriPlanar = 1 };

    uint8_t projection = Uv;
    Vec2    scale      = {1, 1};
    float   rotation   = 0;
    Vec2    offset     = {0, 0};
    float   hardness   = 0;
    Vec3    offset3d   = {0, 0, 0};

    // The stored form by the reader's version: scale, rotation and offset up to 15, the
    // projection byte from 16, hardness and offset3d from 17. Fields not stored keep their values.
    void load(Serialize::Reader& in);
    void save(Serialize::Writer& out) const;

    friend bool operator==(const UvTransform&, const UvTransform&) = default;
};
