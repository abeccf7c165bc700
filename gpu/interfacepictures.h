#pragma once

#include "platform/gfx/texelconversion.h"
#include "platform/image/pixmap.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <string>
#include <thread>
#include <vector>

// The pictures of the interface data, decoded as 8-bit RGBA on worker threads from the moment
// this is made, so that the start-up can create the device and open its window meanwhile; the
// threads also make the mip chains of the pictures that have mips, so that their upload runs no
// blit (the software driver compiles its blit programs on first use, which costs a start-up
// hundreds of milliseconds and megabytes of compiler memory). take() hands them over in the order
// of their sources (waiting for the last ones, which it helps to decode), or throws
// Resources::DataFileError naming the first that could not be read.
class InterfacePictures {
  public:
    struct Source {
        std::string path;
        bool        mipChain = false;
        // Uploaded as a texture of its own: kept in the fewest components that hold it.
        bool packed = false;
    };
    struct Picture {
        Tempest::Pixmap picture;
        // With Source::mipChain: every level, the picture's own first (mipChainRgba8).
        std::vector<uint8_t> mipChain;
        // With Source::packed: the picture in fewer components (packOpaqueRgba8), when it fits.
        Tempest::PackedTexels packed;
    };

    explicit InterfacePictures(std::vector<Source> sources);
    // Waits for the workers; what they decoded is dropped.
    ~InterfacePictures();
    InterfacePictures(const InterfacePictures&)            = delete;
    InterfacePictures& operator=(const InterfacePictures&) = delete;

    std::vector<Picture> take();

  private:
    struct Result {
        Picture            picture;
        std::exception_ptr error;
    };

    void decodeUntilDone();
    void join();

    const std::vector<Source> files;
    std::vector<Result>       results;
    std::atomic<size_t>       nextFile{0};
    std::vector<std::thread>  workers;
};
