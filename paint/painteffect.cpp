#include "paint/painteffect.h"

namespace Paint {

PaintMaskEffect::PaintMaskEffect(size_t tileCount, uint8_t white) : targets(tileCount), white(white) {}

PaintMaterialEffect::PaintMaterialEffect(size_t tileCount) : targets(tileCount, PixelFormat{1024, 1024, 8, 0, false}) {}

}
