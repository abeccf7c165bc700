#pragma once

#include "platform/core/iodevice.h"

#include <cstdint>
#include <string>
#include <vector>

// Writes a gzip-compressed POSIX (pax) tar archive into a device, entries from memory one
// after another, in the order they are added. The device is not closed; close() writes the
// archive's end and fails when any write fell short. One thread at a time.
class TarGzWriter {
  public:
    // Throws std::runtime_error "unable to write file" when the archive cannot be started.
    explicit TarGzWriter(Tempest::ODevice& out);
    TarGzWriter(const TarGzWriter&)            = delete;
    TarGzWriter& operator=(const TarGzWriter&) = delete;
    // Ends an archive that was not closed (an error unwinding); errors are swallowed here.
    ~TarGzWriter();

    // A folder entry: `name` ends in "/". Throws std::runtime_error "unable to write file".
    void addFolder(const std::string& name);
    // A regular file entry. Throws std::runtime_error "unable to write file".
    void addEntry(const std::string& name, const std::string& data);
    void addEntry(const std::string& name, const std::vector<uint8_t>& data);
    // Writes the end of the archive; throws std::runtime_error "unable to write file" when it,
    // or any earlier write to the device, failed.
    void close();

  private:
    void addHeader(const std::string& name, bool folder, size_t size);
    void addData(const void* data, size_t size);

    // The stream the library writes through (see the callbacks in the source).
    friend struct TarGzStream;

    Tempest::ODevice& out;
    void*             archive = nullptr;
    bool              failed  = false;
};
