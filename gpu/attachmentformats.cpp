/*
 * Chooses renderable texture formats by testing the device's capabilities once per precision and
 * component count.
 */
#include "gpu/attachmentformats.h"

#include "gpu/pixelformat.h"

void AttachmentFormats::pick(Row row, uint8_t bits, bool isFloat, const Tempest::AbstractGraphicsApi::Props& props) {
  Tempest::TextureFormat c = baseTextureFormat(4, bits, isFloat);
  // Counting down lets c carry the last supported format: with only two and four components
  // supported, columns 3 to 0 get 4, 4, 2, 2.
  for(uint32_t n = 4; n >= 1; --n) {
    const Tempest::TextureFormat d = baseTextureFormat(n, bits, isFloat);
    if(props.hasAttachFormat(d))
      c = d;
    rows[row][n - 1] = c;
  }
}

AttachmentFormats AttachmentFormats::forDevice(const Tempest::AbstractGraphicsApi::Props& props) {
  AttachmentFormats f;
  f.pick(Float32, 32, true, props);
  f.pick(Bits16, 16, false, props);
  f.pick(Bits8, 8, false, props);
  return f;
}
