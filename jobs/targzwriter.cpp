/*
 * Streams a gzip-compressed tar through libarchive into a borrowed output device. Each entry is a
 * header declaring its size, then its bytes; the library compresses them and hands its output to a
 * callback that writes to the device. A short write there sets a flag that is never reset, so
 * later headers, non-empty data and close all throw. After close the handle is null, and adding an
 * entry throws too.
 */
#include "jobs/targzwriter.h"

#include <archive.h>
#include <archive_entry.h>

#include <ctime>
#include <memory>
#include <stdexcept>

struct TarGzStream {
    static la_ssize_t write(struct archive* a, void* context, const void* buffer, size_t length) {
      auto&        self    = *static_cast<TarGzWriter*>(context);
      const size_t written = self.out.write(buffer, length);
      if(written != length) {
        self.failed = true;
        archive_set_error(a, EIO, "short write");
        return -1;
      }
      return la_ssize_t(written);
    }
};

namespace {

struct archive* handle(void* a) {
  return static_cast<struct archive*>(a);
}

[[noreturn]] void writeError() { throw std::runtime_error("unable to write file"); }

struct EntryDeleter {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

}

TarGzWriter::TarGzWriter(Tempest::ODevice& out) : out(out) {
  struct archive* a = archive_write_new();
  if(a == nullptr)
    writeError();
  archive = a;
  // No padding of the last block: the archive ends where its content does.
  if(archive_write_add_filter_gzip(a) != ARCHIVE_OK || archive_write_set_format_pax_restricted(a) != ARCHIVE_OK ||
     archive_write_set_bytes_in_last_block(a, 1) != ARCHIVE_OK ||
     archive_write_open(a, this, nullptr, &TarGzStream::write, nullptr) != ARCHIVE_OK) {
    // The destructor does not run when a constructor throws, so the handle must be freed here.
    archive_write_free(a);
    archive = nullptr;
    writeError();
  }
}

TarGzWriter::~TarGzWriter() {
  if(archive != nullptr)
    archive_write_free(handle(archive));
}

void TarGzWriter::addHeader(const std::string& name, bool folder, size_t size) {
  if(archive == nullptr)
    writeError();
  std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
  if(entry == nullptr)
    writeError();
  archive_entry_set_pathname(entry.get(), name.c_str());
  archive_entry_set_filetype(entry.get(), folder ? AE_IFDIR : AE_IFREG);
  archive_entry_set_perm(entry.get(), folder ? 0755 : 0644);
  archive_entry_set_size(entry.get(), folder ? 0 : la_int64_t(size));
  archive_entry_set_mtime(entry.get(), std::time(nullptr), 0);
  if(archive_write_header(handle(archive), entry.get()) != ARCHIVE_OK || failed)
    writeError();
}

void TarGzWriter::addData(const void* data, size_t size) {
  // An empty file is complete with its header alone.
  if(size == 0)
    return;
  const la_ssize_t n = archive_write_data(handle(archive), data, size);
  // The header has already promised size bytes, so a partial write fails the entry as an error
  // does.
  if(n < 0 || size_t(n) != size || failed)
    writeError();
}

void TarGzWriter::addFolder(const std::string& name) { addHeader(name, true, 0); }

void TarGzWriter::addEntry(const std::string& name, const std::string& data) {
  addHeader(name, false, data.size());
  addData(data.data(), data.size());
}

void TarGzWriter::addEntry(const std::string& name, const std::vector<uint8_t>& data) {
  addHeader(name, false, data.size());
  addData(data.data(), data.size());
}

void TarGzWriter::close() {
  if(archive == nullptr)
    writeError();
  // Compressed output can still be buffered until now, so a full device may first show up here.
  const int closed = archive_write_close(handle(archive));
  // Freed and nulled before the outcome is checked: a throw below then leaves nothing for the
  // destructor to free again.
  archive_write_free(handle(archive));
  archive = nullptr;
  if(closed != ARCHIVE_OK || failed || !out.flush())
    writeError();
}
