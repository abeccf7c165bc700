#include "platform/core/file.h"

#include "platform/core/errors.h"
#include "platform/core/fdio.h"
#include "platform/core/textcodec.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Tempest {

namespace {

int openOrThrow(const char* path, int flags) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, 0644);
  } while(fd < 0 && errno == EINTR);
  if(fd < 0)
    throw std::system_error(SystemErrc::UnableToOpenFile, std::string("unable to open file: ") + path);
  return fd;
}

void closeFd(int& fd) {
  if(fd >= 0)
    ::close(fd);
  fd = -1;
}

}

RFile::RFile(const char* utf8Path) {
  fd = openOrThrow(utf8Path, O_RDONLY);
  struct stat st = {};
  if(::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    closeFd(fd);
    throw std::system_error(SystemErrc::UnableToOpenFile, std::string("unable to open file: ") + utf8Path);
  }
  sz = size_t(st.st_size);
}

RFile::RFile(const std::string& utf8Path) : RFile(utf8Path.c_str()) {}
RFile::RFile(std::u16string_view path) : RFile(TextCodec::toUtf8(path)) {}
RFile::RFile(const std::filesystem::path& path) : RFile(path.string()) {}

RFile::RFile(RFile&& other) noexcept
  : fd(std::exchange(other.fd, -1)), sz(std::exchange(other.sz, 0)), pos(std::exchange(other.pos, 0)) {}

RFile& RFile::operator=(RFile&& other) noexcept {
  if(this != &other) {
    closeFd(fd);
    fd  = std::exchange(other.fd, -1);
    sz  = std::exchange(other.sz, 0);
    pos = std::exchange(other.pos, 0);
  }
  return *this;
}

RFile::~RFile() { closeFd(fd); }

size_t RFile::read(void* dest, size_t count) {
  const size_t done = readFully(fd, dest, count);
  pos += done;
  return done;
}

size_t RFile::size() const { return sz; }

size_t RFile::remaining() const { return pos < sz ? sz - pos : 0; }

size_t RFile::skip(size_t count) {
  const size_t n = std::min(count, remaining());
  if(::lseek(fd, off_t(n), SEEK_CUR) < 0)
    return 0;
  pos += n;
  return n;
}

size_t RFile::unget(size_t count) {
  const size_t n = std::min(count, pos);
  if(::lseek(fd, -off_t(n), SEEK_CUR) < 0)
    return 0;
  pos -= n;
  return n;
}

WFile::WFile(const char* utf8Path) { fd = openOrThrow(utf8Path, O_WRONLY | O_CREAT | O_TRUNC); }
WFile::WFile(const std::string& utf8Path) : WFile(utf8Path.c_str()) {}
WFile::WFile(std::u16string_view path) : WFile(TextCodec::toUtf8(path)) {}
WFile::WFile(const std::filesystem::path& path) : WFile(path.string()) {}

WFile::WFile(WFile&& other) noexcept : fd(std::exchange(other.fd, -1)) {}

WFile& WFile::operator=(WFile&& other) noexcept {
  if(this != &other) {
    closeFd(fd);
    fd = std::exchange(other.fd, -1);
  }
  return *this;
}

WFile::~WFile() { closeFd(fd); }

size_t WFile::write(const void* src, size_t count) {
  return fd >= 0 ? writeFully(fd, src, count) : 0;
}

bool WFile::flush() {
  // Writes go straight to the kernel; there is no user-space buffer to drain.
  return fd >= 0;
}

}
