/*
 * Implements buffered file reading and writing over raw descriptors. The reader fills a read-ahead
 * block and keeps its logical position apart from the descriptor's, which usually stands further
 * on; skip and unget move inside the block or fall back to an absolute seek. The writer passes
 * bytes through its write buffer and remembers the first failure for good. Both own their
 * descriptor, with -1 meaning none, and moving transfers it along with the buffer state.
 */
#include "platform/core/file.h"

#include "platform/core/errors.h"
#include "platform/core/fdio.h"
#include "platform/core/textcodec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Tempest {

namespace {

// Retries when a signal interrupts the open. The mode 0644 matters only when O_CREAT makes a new
// file, and O_CLOEXEC keeps the descriptor out of programs started by exec.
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
  fd             = openOrThrow(utf8Path, O_RDONLY);
  struct stat st = {};
  // Opening a folder read-only succeeds, so it has to be rejected here. The descriptor is closed
  // by hand because the destructor does not run when this constructor throws.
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
  : fd(std::exchange(other.fd, -1)), sz(std::exchange(other.sz, 0)), pos(std::exchange(other.pos, 0)),
    ahead(std::move(other.ahead)), head(std::exchange(other.head, 0)), tail(std::exchange(other.tail, 0)) {}

RFile& RFile::operator=(RFile&& other) noexcept {
  if(this != &other) {
    closeFd(fd);
    fd    = std::exchange(other.fd, -1);
    sz    = std::exchange(other.sz, 0);
    pos   = std::exchange(other.pos, 0);
    ahead = std::move(other.ahead);
    head  = std::exchange(other.head, 0);
    tail  = std::exchange(other.tail, 0);
  }
  return *this;
}

RFile::~RFile() { closeFd(fd); }

// Serves buffered bytes first, then either refills the block or reads straight into dest. With 10
// bytes buffered, a request for 100000 copies those 10 and reads the other 99990 directly. A short
// count means end of file or a read error.
size_t RFile::read(void* dest, size_t count) {
  auto   out  = static_cast<uint8_t*>(dest);
  size_t done = 0;
  while(done < count) {
    if(head < tail) {
      const size_t n = std::min(count - done, tail - head);
      std::memcpy(out + done, ahead.get() + head, n);
      head += n;
      done += n;
      pos += n;
      continue;
    }
    const size_t want = count - done;
    if(want >= BufferSize) {
      // Large reads skip the copy through the buffer.
      const size_t got = readFully(fd, out + done, want);
      // The descriptor has moved past the old block, so its bytes no longer sit just before pos
      // and unget must not reuse them.
      head = tail = 0;
      done += got;
      pos += got;
      break;
    }
    if(ahead == nullptr)
      ahead = std::make_unique_for_overwrite<uint8_t[]>(BufferSize);
    head = 0;
    // The block is empty at this point, so refilling from offset 0 loses no unread bytes.
    tail = readFully(fd, ahead.get(), BufferSize);
    if(tail == 0)
      break;
  }
  return done;
}

size_t RFile::size() const { return sz; }

// The size is taken at opening. If the file grows, reads can carry pos beyond it, and the plain
// subtraction would wrap around.
size_t RFile::remaining() const { return pos < sz ? sz - pos : 0; }

bool RFile::seekTo(size_t target) {
  // The target is absolute because the descriptor may be ahead of pos by the unread bytes. When
  // the seek fails, pos and the block stay as they were and still agree.
  if(::lseek(fd, off_t(target), SEEK_SET) < 0)
    return false;
  pos  = target;
  head = tail = 0;
  return true;
}

size_t RFile::skip(size_t count) {
  // Clamped to the size known at opening, so a skip does not pass that end; the return value tells
  // how far it went.
  const size_t n = std::min(count, remaining());
  if(n <= tail - head) {
    head += n;
    pos += n;
    return n;
  }
  return seekTo(pos + n) ? n : 0;
}

size_t RFile::unget(size_t count) {
  const size_t n = std::min(count, pos);
  // Bytes before head are still in the block, so stepping back needs no system call: with head at
  // 100, unget(4) gives 96. A larger step seeks and drops the block.
  if(n <= head) {
    head -= n;
    pos -= n;
    return n;
  }
  return seekTo(pos - n) ? n : 0;
}

WFile::WFile(const char* utf8Path) { fd = openOrThrow(utf8Path, O_WRONLY | O_CREAT | O_TRUNC); }
WFile::WFile(const std::string& utf8Path) : WFile(utf8Path.c_str()) {}
WFile::WFile(std::u16string_view path) : WFile(TextCodec::toUtf8(path)) {}
WFile::WFile(const std::filesystem::path& path) : WFile(path.string()) {}

WFile::WFile(WFile&& other) noexcept
  : fd(std::exchange(other.fd, -1)), failed(std::exchange(other.failed, false)), buffer(std::move(other.buffer)) {}

WFile& WFile::operator=(WFile&& other) noexcept {
  if(this != &other) {
    // Callers that care about the write flush before replacing the file.
    (void)flush();
    // Closed only after the flush, since the bytes still held belong to the old file.
    closeFd(fd);
    fd     = std::exchange(other.fd, -1);
    failed = std::exchange(other.failed, false);
    buffer = std::move(other.buffer);
  }
  return *this;
}

WFile::~WFile() {
  // A destructor cannot report: callers that care flush first.
  (void)flush();
  closeFd(fd);
}

size_t WFile::write(const void* src, size_t count) {
  // After a failure some bytes are lost, so accepting later ones would leave a gap in the file.
  if(fd < 0 || failed)
    return 0;
  int          err  = 0;
  const size_t done = buffer.write(fd, src, count, err);
  // The buffer returns either count or 0, so a mismatch means failure, while an empty write
  // matches and leaves the file usable.
  if(done != count)
    failed = true;
  return done;
}

bool WFile::flush() {
  // A moved-from file has no descriptor and reports false, which its destructor ignores.
  if(fd < 0)
    return false;
  int err = 0;
  if(!failed && !buffer.drain(fd, err))
    failed = true;
  if(failed)
    buffer.clear();
  return !failed;
}

}
