#pragma once

#include "platform/core/fdwritebuffer.h"
#include "platform/core/iodevice.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <sys/stat.h>
#include <system_error>

// Replaces a file so that a failure at any point (a full disk, a crash, an exception in
// the code producing the content) leaves either the old file or the complete new one,
// never a truncated mix. Content goes to a temporary file in the target's folder; commit()
// flushes it to the disk and renames it over the target.
//
//   SafeFile file(path);
//   { JsonWriter doc(file); ... }   // the writer closes its braces on destruction
//   if(!file.commit()) ...          // nothing was replaced
//
// A file that is not committed is removed when the object is destroyed. Errors are
// collected rather than thrown: after the first one, writes are dropped and commit fails.
// Writes are buffered; flush() and commit() hand them to the temporary file, and an error
// met then is the one commit reports.
// A target that is a symbolic link is resolved, so the link itself stays in place.
class SafeFile final : public Tempest::ODevice {
  public:
    explicit SafeFile(const std::filesystem::path& target);
    SafeFile(const SafeFile&)            = delete;
    SafeFile& operator=(const SafeFile&) = delete;
    ~SafeFile() override;

    size_t write(const void* src, size_t count) override;
    // Hands buffered bytes to the temporary file; whether everything written so far got there.
    bool flush() override;

    // Makes the content durable and closes the temporary, so that it no longer changes: the
    // target's status after commit() is written()'s (a rename keeps time and size). False when
    // anything failed; error() says what.
    [[nodiscard]] bool finish();
    // The temporary's status once finish() succeeded.
    const struct stat& written() const { return finished; }
    // Finishes the content when that is not done yet and puts it in place of the target.
    // Returns false, and leaves the target untouched, when anything failed; error() says what.
    [[nodiscard]] bool commit();

    // The first error met, if any.
    std::error_code error() const { return firstError; }

    // The process that wrote a temporary of this name (".<name>.<pid>.<n>.tmp"), or 0 for a
    // name that is not one. A save killed before its rename leaves such a file behind.
    static int64_t temporaryOwner(std::string_view fileName);

  private:
    void fail(int err);
    void discard();

    std::filesystem::path  target;
    std::filesystem::path  temporary;
    int                    fd = -1;
    Tempest::FdWriteBuffer buffer;
    std::error_code        firstError;
    struct stat            finished   = {};
    bool                   isFinished = false;
    bool                   committed  = false;
};

// Whether `path` is a regular file the user protected from writing: one without write bits
// (which even a user with every right, root, means to stay as it is) or one this process may not
// write. A rename would still replace it where its folder is writable.
bool isWriteProtected(const std::filesystem::path& path);

// Writes a whole file through `produce`, or nothing: the content goes to a temporary beside
// `path`, which replaces the file only when everything got there. Throws std::system_error
// "unable to write file: <path>" (with the system's reason) when the file cannot be written,
// and std::runtime_error "<path> is read-only" before anything is written when the file there is
// write-protected (isWriteProtected); an exception of `produce` propagates and leaves the old
// file in place.
void writeFileWhole(const std::filesystem::path& path, const std::function<void(Tempest::ODevice&)>& produce);
