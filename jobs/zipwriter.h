#pragma once

#include "platform/core/file.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// Writes a zip archive into a file from entries held in memory, one after another; the
// central directory is written when the archive is closed. Entries below 256 bytes are
// stored, larger ones deflated at the highest level. Every folder of an entry's name gets its
// own empty entry ("a/" and "a/b/" before "a/b/c"), added once, before the first entry below
// it. One thread at a time.
//
// The file is written sequentially: only the entry being added stays in memory until the
// next entry starts (the archive library goes back to complete an entry's header once its
// data is written).
class ZipWriter {
  public:
    ZipWriter(const ZipWriter&)            = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;
    // Finalises an archive that was not closed (an error unwinding through the owner), so
    // that what was added stays readable; errors are swallowed here.
    ~ZipWriter();

    // Creates the file; the file's exception propagates when it cannot be created.
    static std::unique_ptr<ZipWriter> open(std::u16string_view path);
    // Writes the central directory and closes the file. Throws std::runtime_error
    // "unable to write zip archive" when the archive could not be completed.
    static void close(std::unique_ptr<ZipWriter> writer);

    // name uses "/" between folders. Throws std::runtime_error "unable to write entry in zip
    // archive" when the entry cannot be written, "unable to allocate entry in zip archive"
    // when one of its folder entries cannot.
    void addEntry(const char* name, const std::string& data);
    void addEntry(const char* name, const std::vector<uint8_t>& data);

  private:
    explicit ZipWriter(std::u16string_view path);
    void writeEntry(const char* name, const void* data, size_t size);
    void addFolderEntries(std::string_view name);
    bool addMem(const char* name, const void* data, size_t size, int level);
    // Writes the held bytes to the file; false when the file took fewer.
    bool               flushHeld();
    [[nodiscard]] bool finish();

    // The stream the archive library writes through (see the callbacks in the source).
    friend struct ZipStream;

    Tempest::WFile file;
    void*          archive = nullptr;
    // Bytes written to the file so far; `held` continues from there.
    uint64_t              written = 0;
    std::vector<uint8_t>  held;
    size_t                cursor = 0;
    bool                  failed = false;
    std::set<std::string> folders;
};
