#include "platform/image/pngcodec.h"

#include "platform/image/decodelimits.h"
#include "platform/image/imageerror.h"

#include <png.h>

#include <bit>
#include <cstdio>
#include <vector>

namespace Tempest {

namespace {

constexpr size_t MaxAncillaryChunkBytes = size_t(8) << 20;

// libpng reports errors by longjmp. Everything between setjmp and the jump lives in the
// small stage functions below, whose locals are trivially destructible, so no C++ object
// is skipped by the jump; the callbacks never let an exception reach libpng's frames.
struct PngIo {
    IDevice* in           = nullptr;
    ODevice* out          = nullptr;
    bool     outFailed    = false;
    char     message[256] = {};
};

void onError(png_structp png, png_const_charp msg) {
  auto io = static_cast<PngIo*>(png_get_error_ptr(png));
  std::snprintf(io->message, sizeof(io->message), "%s", msg ? msg : "unknown error");
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {
  // Benign (an unknown or damaged ancillary chunk); the image itself is fine.
}

void readBytes(png_structp png, png_bytep dest, size_t count) {
  auto   io  = static_cast<PngIo*>(png_get_io_ptr(png));
  size_t got = 0;
  try {
    got = io->in->read(dest, count);
  } catch(...) {
    got = 0;
  }
  if(got != count)
    png_error(png, "unexpected end of data");
  // A chunk longer than the data left is corrupt or cut short; libpng would allocate its
  // claimed size (up to 2 GiB) before noticing.
  if((png_get_io_state(png) & PNG_IO_CHUNK_HDR) != 0 && count == 8) {
    const uint64_t length = uint64_t(dest[0]) << 24 | uint64_t(dest[1]) << 16 | uint64_t(dest[2]) << 8 | dest[3];
    if(length + 4 > io->in->remaining())
      png_error(png, "chunk longer than the data left");
  }
}

void writeBytes(png_structp png, png_bytep src, size_t count) {
  auto   io      = static_cast<PngIo*>(png_get_io_ptr(png));
  size_t written = 0;
  try {
    written = io->out->write(src, count);
  } catch(...) {
    written = 0;
  }
  if(written != count) {
    io->outFailed = true;
    png_error(png, "write failed");
  }
}

void flushNothing(png_structp) {
  // The caller flushes the device once the whole image is written.
}

struct Header {
    png_uint_32 w         = 0;
    png_uint_32 h         = 0;
    int         channels  = 0;
    int         depth     = 0;
    size_t      rowBytes  = 0;
    size_t      fileBytes = 0; // filtered scanlines as stored in the file, before expansion
};

bool readHeader(png_structp png, png_infop info, Header* hdr) {
  if(setjmp(png_jmpbuf(png)))
    return false;
  png_set_sig_bytes(png, int(PngCodec::SignatureSize));
  png_set_user_limits(png, Pixmap::MaxSide, Pixmap::MaxSide);
  // Text, profiles and other ancillary chunks are never used; no such chunk, nor what it
  // decompresses to, may cost more than this. Larger ones are dropped with a warning.
  png_set_chunk_malloc_max(png, MaxAncillaryChunkBytes);
  png_read_info(png, info);

  const int    colorType  = png_get_color_type(png, info);
  const int    depth      = png_get_bit_depth(png, info);
  const size_t bitsPerRow = size_t(png_get_image_width(png, info)) * png_get_channels(png, info) * size_t(depth);
  hdr->fileBytes          = size_t(png_get_image_height(png, info)) * ((bitsPerRow + 7) / 8 + 1);
  if(colorType == PNG_COLOR_TYPE_PALETTE)
    png_set_palette_to_rgb(png);
  if(colorType == PNG_COLOR_TYPE_GRAY && depth < 8)
    png_set_expand_gray_1_2_4_to_8(png);
  if(png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_tRNS_to_alpha(png);
  // PNG stores big-endian samples; pixmaps hold native ones.
  if(depth == 16 && std::endian::native == std::endian::little)
    png_set_swap(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  hdr->w        = png_get_image_width(png, info);
  hdr->h        = png_get_image_height(png, info);
  hdr->channels = png_get_channels(png, info);
  hdr->depth    = png_get_bit_depth(png, info);
  hdr->rowBytes = png_get_rowbytes(png, info);
  return true;
}

bool readRows(png_structp png, png_bytepp rows) {
  if(setjmp(png_jmpbuf(png)))
    return false;
  png_read_image(png, rows);
  // Consume the chunks after the pixels up to IEND: the stream must end up exactly
  // behind this image.
  png_read_end(png, nullptr);
  return true;
}

bool writeImage(png_structp png, png_infop info, const Header* hdr, int colorType, png_bytepp rows) {
  if(setjmp(png_jmpbuf(png)))
    return false;
  png_set_IHDR(png, info, hdr->w, hdr->h, hdr->depth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  if(hdr->depth == 16 && std::endian::native == std::endian::little)
    png_set_swap(png);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

// libpng's read or write state with its info record, released in every case.
enum class Direction { Read, Write };

template <Direction D>
class PngState final {
  public:
    explicit PngState(PngIo& io) {
      if constexpr(D == Direction::Read)
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, onError, onWarning);
      else
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, onError, onWarning);
      if(png != nullptr)
        info = png_create_info_struct(png);
      if(png == nullptr || info == nullptr) {
        release();
        throw std::bad_alloc();
      }
      if constexpr(D == Direction::Read)
        png_set_read_fn(png, &io, readBytes);
      else
        png_set_write_fn(png, &io, writeBytes, flushNothing);
    }
    ~PngState() { release(); }
    PngState(const PngState&)            = delete;
    PngState& operator=(const PngState&) = delete;

    png_structp png  = nullptr;
    png_infop   info = nullptr;

  private:
    void release() {
      if(png == nullptr)
        return;
      png_infopp infoRef = info != nullptr ? &info : nullptr;
      if constexpr(D == Direction::Read)
        png_destroy_read_struct(&png, infoRef, nullptr);
      else
        png_destroy_write_struct(&png, infoRef);
      png  = nullptr;
      info = nullptr;
    }
};

int colorTypeOf(uint32_t components) {
  switch(components) {
  case 1:
    return PNG_COLOR_TYPE_GRAY;
  case 2:
    return PNG_COLOR_TYPE_GRAY_ALPHA;
  case 3:
    return PNG_COLOR_TYPE_RGB;
  default:
    return PNG_COLOR_TYPE_RGB_ALPHA;
  }
}

}

bool PngCodec::isSignature(const uint8_t* head, size_t size) {
  return size >= SignatureSize && png_sig_cmp(head, 0, SignatureSize) == 0;
}

Pixmap PngCodec::readAfterSignature(IDevice& in) {
  PngIo io;
  io.in = &in;
  PngState<Direction::Read> rs(io);

  Header hdr;
  if(!readHeader(rs.png, rs.info, &hdr))
    throwImageError(std::string("invalid png image: ") + io.message);
  if(hdr.depth != 8 && hdr.depth != 16)
    throwImageError("invalid png image: unsupported bit depth");
  if(hdr.channels < 1 || hdr.channels > 4)
    throwImageError("invalid png image: unsupported channel count");
  if(!isPlausibleDecodedSize(hdr.fileBytes, in.remaining()))
    throwImageError("invalid png image: too little data for its size");

  Pixmap       img(hdr.w, hdr.h, Pixmap::formatOf(uint32_t(hdr.channels), uint32_t(hdr.depth / 8)));
  const size_t stride = size_t(img.w()) * Pixmap::bytesPerPixel(img.format());
  if(hdr.rowBytes != stride)
    throwImageError("invalid png image: unexpected row size");

  std::vector<png_bytep> rows(img.h());
  auto                   base = static_cast<uint8_t*>(img.data());
  for(size_t y = 0; y < rows.size(); ++y)
    rows[y] = base + y * stride;
  if(!readRows(rs.png, rows.data()))
    throwImageError(std::string("invalid png image: ") + io.message);
  return img;
}

void PngCodec::write(const Pixmap& img, ODevice& out) {
  const uint32_t bpc = Pixmap::bytesPerComponent(img.format());
  if(img.isEmpty())
    throwImageError("unable to write png: empty image");
  if(bpc != 1 && bpc != 2)
    throwImageError("unable to write png: unsupported pixel format");

  PngIo io;
  io.out = &out;
  PngState<Direction::Write> ws(io);

  Header hdr;
  hdr.w     = img.w();
  hdr.h     = img.h();
  hdr.depth = int(bpc * 8);

  const size_t           stride = size_t(img.w()) * Pixmap::bytesPerPixel(img.format());
  std::vector<png_bytep> rows(img.h());
  // libpng takes non-const row pointers but only reads them while writing.
  auto base = static_cast<uint8_t*>(const_cast<void*>(img.data()));
  for(size_t y = 0; y < rows.size(); ++y)
    rows[y] = base + y * stride;

  if(!writeImage(ws.png, ws.info, &hdr, colorTypeOf(Pixmap::componentCount(img.format())), rows.data())) {
    if(io.outFailed)
      throwImageWriteError("unable to write png: write failed");
    throwImageError(std::string("unable to write png: ") + io.message);
  }
}

}
