#include "jobs/zipwriter.h"

#include <minizip/zip.h>

#include <cstring>
#include <ctime>
#include <stdexcept>

// The archive library's file functions over the writer: writes land in the held bytes at
// the cursor, seeks may move only within the held bytes (the entry being added), and the held
// bytes reach the file when the next entry starts or the archive closes.
struct ZipStream {
    static voidpf open(voidpf opaque, const void*, int) { return opaque; }
    static uLong  read(voidpf, voidpf, void*, uLong) { return 0; }

    static uLong write(voidpf, voidpf stream, const void* buf, uLong size) {
      auto&      w   = *static_cast<ZipWriter*>(stream);
      const auto src = static_cast<const uint8_t*>(buf);
      if(w.cursor + size > w.held.size())
        w.held.resize(w.cursor + size);
      std::memcpy(w.held.data() + w.cursor, src, size);
      w.cursor += size;
      return size;
    }

    static ZPOS64_T tell(voidpf, voidpf stream) {
      const auto& w = *static_cast<ZipWriter*>(stream);
      return w.written + w.cursor;
    }

    static long seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
      auto&    w      = *static_cast<ZipWriter*>(stream);
      uint64_t target = offset;
      if(origin == ZLIB_FILEFUNC_SEEK_CUR)
        target += w.written + w.cursor;
      else if(origin == ZLIB_FILEFUNC_SEEK_END)
        target += w.written + w.held.size();
      // What reached the file is final.
      if(target < w.written || target > w.written + w.held.size()) {
        w.failed = true;
        return -1;
      }
      w.cursor = size_t(target - w.written);
      return 0;
    }

    static int close(voidpf, voidpf stream) {
      auto& w = *static_cast<ZipWriter*>(stream);
      return w.flushHeld() ? 0 : -1;
    }

    static int error(voidpf, voidpf stream) { return static_cast<ZipWriter*>(stream)->failed ? 1 : 0; }
};

ZipWriter::ZipWriter(std::u16string_view path) : file(path) {
  zlib_filefunc64_def io = {};
  io.zopen64_file        = ZipStream::open;
  io.zread_file          = ZipStream::read;
  io.zwrite_file         = ZipStream::write;
  io.ztell64_file        = ZipStream::tell;
  io.zseek64_file        = ZipStream::seek;
  io.zclose_file         = ZipStream::close;
  io.zerror_file         = ZipStream::error;
  io.opaque              = this;
  archive                = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &io);
  if(archive == nullptr)
    throw std::runtime_error("unable to write zip archive");
}

ZipWriter::~ZipWriter() {
  // An archive never finished by its owner is closed; a destructor cannot report the outcome.
  if(archive != nullptr)
    (void)finish();
}

std::unique_ptr<ZipWriter> ZipWriter::open(std::u16string_view path) {
  return std::unique_ptr<ZipWriter>(new ZipWriter(path));
}

void ZipWriter::close(std::unique_ptr<ZipWriter> writer) {
  if(writer == nullptr || writer->archive == nullptr)
    return;
  if(!writer->finish())
    throw std::runtime_error("unable to write zip archive");
}

bool ZipWriter::finish() {
  const int rc = zipClose(archive, nullptr);
  archive      = nullptr;
  return rc == ZIP_OK && !failed && file.flush();
}

void ZipWriter::addEntry(const char* name, const std::string& data) { writeEntry(name, data.data(), data.size()); }

void ZipWriter::addEntry(const char* name, const std::vector<uint8_t>& data) {
  writeEntry(name, data.data(), data.size());
}

void ZipWriter::writeEntry(const char* name, const void* data, size_t size) {
  addFolderEntries(name);
  if(!addMem(name, data, size, size < 256 ? 0 : 9))
    throw std::runtime_error("unable to write entry in zip archive");
}

void ZipWriter::addFolderEntries(std::string_view name) {
  for(size_t i = 0; i + 1 < name.size(); ++i) {
    if(name[i] != '/')
      continue;
    std::string folder(name.substr(0, i + 1));
    if(folders.count(folder) != 0)
      continue;
    if(!addMem(folder.c_str(), nullptr, 0, 0))
      throw std::runtime_error("unable to allocate entry in zip archive");
    folders.insert(std::move(folder));
  }
}

bool ZipWriter::addMem(const char* name, const void* data, size_t size, int level) {
  // The previous entry is complete: it goes to the file before this one starts.
  if(!flushHeld())
    return false;

  zip_fileinfo info = {};
  const time_t now  = std::time(nullptr);
  std::tm      local{};
  if(localtime_r(&now, &local) != nullptr) {
    info.tmz_date.tm_sec  = uInt(local.tm_sec);
    info.tmz_date.tm_min  = uInt(local.tm_min);
    info.tmz_date.tm_hour = uInt(local.tm_hour);
    info.tmz_date.tm_mday = uInt(local.tm_mday);
    info.tmz_date.tm_mon  = uInt(local.tm_mon);
    info.tmz_date.tm_year = uInt(local.tm_year + 1900);
  }
  const int method = level == 0 ? 0 : Z_DEFLATED;
  const int zip64  = size >= 0xffffffffu ? 1 : 0;
  if(zipOpenNewFileInZip64(archive, name, &info, nullptr, 0, nullptr, 0, nullptr, method, level, zip64) != ZIP_OK)
    return false;
  bool ok = true;
  // The library takes at most 4 GiB less one per call.
  auto*  src  = static_cast<const uint8_t*>(data);
  size_t left = size;
  while(ok && left > 0) {
    const unsigned step = unsigned(left < 0x40000000u ? left : 0x40000000u);
    ok                  = zipWriteInFileInZip(archive, src, step) == ZIP_OK;
    src += step;
    left -= step;
  }
  ok = zipCloseFileInZip(archive) == ZIP_OK && ok;
  return ok && !failed;
}

bool ZipWriter::flushHeld() {
  if(held.empty())
    return !failed;
  // The held bytes are a whole entry already: hand them on at once, so that a full disk is
  // reported for the entry that met it.
  const size_t n = file.write(held.data(), held.size());
  written += n;
  if(n != held.size() || !file.flush())
    failed = true;
  held.clear();
  cursor = 0;
  return !failed;
}
