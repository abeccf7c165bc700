#pragma once

#include <cstddef>
#include <cstdint>

namespace Tempest {

// Whether the bytes of a TGA or Radiance HDR file hold every pixel its header announces,
// checked before the decoder runs: the decoder fills what is missing with zeros (or, for a
// run-length HDR scanline cut short, never finishes). Both throw InvalidArgument naming the
// fault; they return when the decoder will find all the data it reads.
//
// The TGA walk follows the run-length packets; the HDR walk follows the header lines, then
// each scanline's four channel runs (literal counts 1-128, runs of 1-127), all within the
// image width.
void checkTgaCoverage(const uint8_t* data, size_t size);
void checkHdrCoverage(const uint8_t* data, size_t size, uint32_t w, uint32_t h);

}
