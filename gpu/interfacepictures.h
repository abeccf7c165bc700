#pragma once

#include "platform/image/pixmap.h"

#include <atomic>
#include <exception>
#include <string>
#include <thread>
#include <vector>

// The pictures of the interface data, decoded as 8-bit RGBA on worker threads from the moment
// this is made, so that the start-up can create the device and open its window meanwhile.
// take() hands them over in the order of their paths (waiting for the last ones, which it helps
// to decode), or throws Resources::DataFileError naming the first that could not be read.
class InterfacePictures {
  public:
    explicit InterfacePictures(std::vector<std::string> paths);
    // Waits for the workers; what they decoded is dropped.
    ~InterfacePictures();
    InterfacePictures(const InterfacePictures&)            = delete;
    InterfacePictures& operator=(const InterfacePictures&) = delete;

    const std::vector<std::string>& paths() const { return files; }
    std::vector<Tempest::Pixmap>    take();

  private:
    struct Result {
        Tempest::Pixmap    picture;
        std::exception_ptr error;
    };

    void decodeUntilDone();
    void join();

    const std::vector<std::string> files;
    std::vector<Result>            results;
    std::atomic<size_t>            nextFile{0};
    std::vector<std::thread>       workers;
};
