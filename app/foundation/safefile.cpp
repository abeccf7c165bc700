#include "app/foundation/safefile.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::atomic<uint64_t> temporaryCounter{0};

// Opens a fresh temporary file beside target; the name is unique within the process and
// O_EXCL guarantees that no other process's file is reused.
int openTemporary(const fs::path& target, fs::path& temporary, int& err) {
  // Only a prefix of the name: the full name plus the suffix could pass the file system's
  // limit on name length, and a target with a long name must still be saveable.
  const std::string stem = "." + target.filename().string().substr(0, 64) + "." + std::to_string(::getpid()) + ".";
  for(int attempt = 0; attempt < 100; ++attempt) {
    temporary = target.parent_path() / (stem + std::to_string(temporaryCounter++) + ".tmp");
    int fd;
    do {
      fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while(fd < 0 && errno == EINTR);
    if(fd >= 0)
      return fd;
    if(errno != EEXIST) {
      err = errno;
      break;
    }
    err = errno;
  }
  temporary.clear();
  return -1;
}

}

int64_t SafeFile::temporaryOwner(std::string_view name) {
  constexpr std::string_view suffix = ".tmp";
  if(name.size() < 1 + suffix.size() || name.front() != '.' || !name.ends_with(suffix))
    return 0;
  name.remove_suffix(suffix.size());
  // Two dot-separated numbers at the end: the process and the counter.
  auto number = [&name](uint64_t& value) {
    const size_t dot = name.rfind('.');
    if(dot == std::string_view::npos || dot + 1 == name.size() || name.size() - dot - 1 > 18)
      return false;
    value = 0;
    for(const char c : name.substr(dot + 1)) {
      if(c < '0' || c > '9')
        return false;
      value = value * 10 + uint64_t(c - '0');
    }
    name = name.substr(0, dot);
    return true;
  };
  uint64_t counter = 0, pid = 0;
  if(!number(counter) || !number(pid) || pid == 0 || pid > uint64_t(INT32_MAX))
    return 0;
  // What is left is "." and the target's name, which is not empty.
  return name.size() > 1 ? int64_t(pid) : 0;
}

SafeFile::SafeFile(const fs::path& path) : target(path) {
  std::error_code ec;
  if(fs::is_symlink(target, ec)) {
    const fs::path resolved = fs::canonical(target, ec);
    if(!ec)
      target = resolved;
  }

  int err = 0;
  fd      = openTemporary(target, temporary, err);
  if(fd < 0) {
    fail(err);
    return;
  }

  // Keep the permissions the user gave the file being replaced.
  struct stat st = {};
  if(::stat(target.c_str(), &st) == 0)
    ::fchmod(fd, st.st_mode & 07777);
}

SafeFile::~SafeFile() {
  if(!committed)
    discard();
}

void SafeFile::fail(int err) {
  if(!firstError)
    firstError = std::error_code(err, std::generic_category());
}

void SafeFile::discard() {
  buffer.clear();
  if(fd >= 0) {
    ::close(fd);
    fd = -1;
  }
  if(!temporary.empty()) {
    ::unlink(temporary.c_str());
    temporary.clear();
  }
}

size_t SafeFile::write(const void* src, size_t count) {
  if(fd < 0 || firstError)
    return 0;
  int          err  = 0;
  const size_t done = buffer.write(fd, src, count, err);
  if(done < count)
    fail(err);
  return done;
}

bool SafeFile::flush() {
  if(fd < 0 || firstError)
    return false;
  int err = 0;
  if(!buffer.drain(fd, err))
    fail(err);
  return !firstError;
}

bool SafeFile::finish() {
  if(isFinished)
    return true;
  if(!flush()) {
    discard();
    return false;
  }
  if(::fsync(fd) != 0)
    fail(errno);
  if(!firstError && ::fstat(fd, &finished) != 0)
    fail(errno);
  if(::close(fd) != 0)
    fail(errno);
  fd = -1;
  if(firstError) {
    discard();
    return false;
  }
  isFinished = true;
  return true;
}

bool SafeFile::commit() {
  if(committed)
    return true;
  if(!finish())
    return false;
  if(::rename(temporary.c_str(), target.c_str()) != 0) {
    fail(errno);
    discard();
    return false;
  }
  temporary.clear();
  committed = true;

  // Make the rename itself durable; the content is already safe, so a failure here is
  // not reported as a failed save.
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  const int      dir    = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if(dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

namespace {

[[noreturn]] void writeFailed(const std::filesystem::path& path, std::error_code code) {
  if(!code)
    code = std::error_code(EIO, std::generic_category());
  throw std::system_error(code, "unable to write file: " + path.string());
}

}

bool isWriteProtected(const std::filesystem::path& path) {
  struct stat st = {};
  if(path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  const mode_t writeBits = S_IWUSR | S_IWGRP | S_IWOTH;
  return (st.st_mode & writeBits) == 0 || ::access(path.c_str(), W_OK) != 0;
}

void writeFileWhole(const std::filesystem::path& path, const std::function<void(Tempest::ODevice&)>& produce) {
  // Refused before the temporary exists: nothing of the write happens.
  if(isWriteProtected(path))
    throw std::runtime_error(path.string() + " is read-only");
  SafeFile file(path);
  // A file that cannot be created is reported as such, not as the producer's short write.
  if(file.error())
    writeFailed(path, file.error());
  try {
    produce(file);
  } catch(const std::system_error&) {
    if(file.error())
      writeFailed(path, file.error());
    throw;
  }
  if(!file.commit())
    writeFailed(path, file.error());
}
