#pragma once

#include <cstddef>
#include <cstdint>

namespace Tempest {

// Walks the markers of a JPEG file and throws InvalidArgument when
// - a scan decodes with a Huffman or quantisation table the file has not defined before it:
//   the decoder keeps its tables in memory it never clears, so such a file would be decoded
//   with whatever that memory held (garbage pixels at best, reads far outside the tables at
//   worst);
// - the file ends before its end-of-image marker: the decoder fills the blocks of a cut
//   baseline file with grey and reports success.
// Damaged entropy data and malformed segments are left to the decoder.
void checkJpegMarkers(const uint8_t* data, size_t size);

}
