/*
 * Walks the marker segments of a JPEG without decoding pixels, and throws when the data ends early
 * or a scan needs a table that has not been defined. The run method steps from marker to marker
 * and gives each payload to segment, which notes tables and frame components and passes scan
 * headers to scan. Tables count only once they have been met, so the order of segments in the file
 * matters.
 */
#include "platform/image/jpegmarkers.h"

#include "platform/image/imageerror.h"

#include <array>

namespace Tempest {

namespace {

constexpr uint8_t SOF0 = 0xC0, SOF1 = 0xC1, SOF2 = 0xC2, DHT = 0xC4, SOS = 0xDA, DQT = 0xDB, EOI = 0xD9;

struct Component {
    uint8_t id         = 0;
    uint8_t quantTable = 0;
};

class JpegWalk final {
  public:
    JpegWalk(const uint8_t* data, size_t size) : data(data), size(size) {}

    void run() {
      // With fewer than two bytes of input, nextMarker returns -1 at once and the walk ends in the
      // truncated-data error.
      pos = 2; // past the start-of-image marker
      for(;;) {
        const int marker = nextMarker();
        if(marker < 0)
          throwImageError("invalid image: truncated data");
        if(marker == EOI)
          break;
        if(marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
          continue; // markers without a segment
        if(pos + 2 > size)
          throwImageError("invalid image: truncated data");
        // Big-endian, and it counts its own two bytes. A length of 00 43 is 67, leaving a payload
        // of 65: one 8-bit quantization table with its header byte.
        const size_t length = size_t(data[pos]) << 8 | data[pos + 1];
        if(length < 2)
          break; // a broken segment: the decoder reports it
        if(pos + length > size)
          throwImageError("invalid image: truncated data");
        segment(uint8_t(marker), data + pos + 2, length - 2);
        pos += length;
        if(marker == SOS)
          skipEntropyData();
      }
      // Checked after the last marker, because tables may still arrive between the scans of a
      // progressive image.
      if(progressive)
        requireQuantTables(frame.data(), componentCount);
    }

  private:
    // The next marker code, skipping stray bytes and fill bytes before it; -1 at the end.
    int nextMarker() {
      while(pos < size && data[pos] != 0xFF)
        ++pos;
      // Any number of 0xFF bytes may precede the code, so FF FF DA yields DA.
      while(pos < size && data[pos] == 0xFF)
        ++pos;
      return pos < size ? data[pos++] : -1;
    }

    // Entropy-coded bytes run up to the first marker other than a stuffed zero or a restart.
    void skipEntropyData() {
      // Stops on the 0xFF without consuming it, so nextMarker finds that marker next.
      while(pos + 1 < size) {
        if(data[pos] == 0xFF && data[pos + 1] != 0 && data[pos + 1] != 0xFF &&
           (data[pos + 1] < 0xD0 || data[pos + 1] > 0xD7))
          return;
        ++pos;
      }
      // No marker followed the scan, so the next nextMarker call returns -1 and run reports
      // truncated data.
      pos = size;
    }

    void segment(uint8_t marker, const uint8_t* s, size_t n) {
      if(marker == DHT) {
        // One segment may hold several tables. Each has a class and id byte, 16 code counts, then
        // as many symbols as the counts add up to; counts totalling 12 move on by 29 bytes.
        for(size_t at = 0; at + 17 <= n;) {
          const uint8_t cls = s[at] >> 4, id = s[at] & 15;
          size_t        count = 0;
          for(size_t i = 1; i <= 16; ++i)
            count += s[at + i];
          if(cls <= 1 && id <= 3)
            huffman[cls][id] = true;
          at += 17 + count;
        }
      } else if(marker == DQT) {
        for(size_t at = 0; at < n;) {
          const uint8_t precision = s[at] >> 4, id = s[at] & 15;
          if(id <= 3)
            quant[id] = true;
          // 64 entries of one byte each, or of two bytes when the precision is not zero.
          at += 1 + (precision != 0 ? 128 : 64);
        }
      } else if(marker == SOF0 || marker == SOF1 || marker == SOF2) {
        progressive    = marker == SOF2;
        componentCount = 0;
        if(n >= 6) {
          const size_t count = s[5];
          // Component records are three bytes from offset 6: id, sampling factors, table. Three
          // components need 15 bytes, the last read being at index 14. At most four are kept.
          for(size_t i = 0; i < count && i < frame.size() && 6 + 3 * i + 2 < n; ++i) {
            frame[i] = Component{s[6 + 3 * i], uint8_t(s[6 + 3 * i + 2])};
            ++componentCount;
          }
        }
      } else if(marker == SOS) {
        scan(s, n);
      }
    }

    void scan(const uint8_t* s, size_t n) {
      if(n < 1)
        return;
      const size_t count = s[0];
      // The count byte, two bytes per component and three closing bytes: 10 for three components.
      // A shorter header returns without any check.
      if(n < 1 + 2 * count + 3)
        return;
      const uint8_t            spectralStart = s[1 + 2 * count];
      const uint8_t            approxHigh    = s[1 + 2 * count + 2] >> 4;
      std::array<Component, 4> used{};
      size_t                   usedCount = 0;
      for(size_t i = 0; i < count; ++i) {
        const uint8_t id = s[1 + 2 * i], dc = s[2 + 2 * i] >> 4, ac = s[2 + 2 * i] & 15;
        // Which tables a scan decodes with: a baseline scan both, a progressive scan the DC
        // table on its first DC pass and the AC table on every AC pass.
        const bool needsDc = !progressive || (spectralStart == 0 && approxHigh == 0);
        const bool needsAc = !progressive || spectralStart != 0;
        if((needsDc && (dc > 3 || !huffman[0][dc])) || (needsAc && (ac > 3 || !huffman[1][ac])))
          throwImageError("invalid image: jpeg scan uses an undefined huffman table");
        // Finds the frame's record by id, since the scan header does not name the quantization
        // table.
        for(size_t k = 0; k < componentCount && k < frame.size(); ++k) {
          if(frame[k].id == id && usedCount < used.size())
            used[usedCount++] = frame[k];
        }
      }
      // A baseline scan dequantises as it decodes; a progressive image once all scans are in.
      if(!progressive)
        requireQuantTables(used.data(), usedCount);
    }

    void requireQuantTables(const Component* list, size_t count) const {
      for(size_t i = 0; i < count; ++i) {
        if(list[i].quantTable > 3 || !quant[list[i].quantTable])
          throwImageError("invalid image: jpeg uses an undefined quantization table");
      }
    }

    const uint8_t*           data;
    size_t                   size;
    size_t                   pos           = 0;
    bool                     huffman[2][4] = {};
    bool                     quant[4]      = {};
    bool                     progressive   = false;
    std::array<Component, 4> frame{};
    size_t                   componentCount = 0;
};

}

void checkJpegMarkers(const uint8_t* data, size_t size) { JpegWalk(data, size).run(); }

}
