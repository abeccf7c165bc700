#pragma once

#include <cstddef>
#include <cstdint>

namespace Tempest {

// Walks the markers of a JPEG file and throws InvalidArgument when a scan decodes with a
// Huffman or quantisation table the file has not defined before it. The decoder keeps its
// tables in memory it never clears, so such a file would be decoded with whatever that memory
// held: garbage pixels at best, reads far outside the tables at worst. Everything else
// (damaged entropy data, a cut file) is left to the decoder.
void checkJpegTables(const uint8_t* data, size_t size);

}
