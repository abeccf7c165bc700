/*
 * Feeds the program's log into a file by registering a callback with the log facility. Opening
 * installs the callback, which passes each message to writeLine; that adds the time, has
 * formatLine build the text, then writes and flushes it. The callback uses the file without a
 * check, so it is installed only after the file exists and removed before the file goes.
 */
#include "app/logfile.h"

#include "app/environment.h"
#include "app/version.h"

#include <chrono>
#include <cstdio>

LogFile::~LogFile() { close(); }

void LogFile::open() {
  std::filesystem::path path;
  try {
    path = dataDir() / "log.txt";
  } catch(...) {
    Tempest::Log::e("unable to initialize log-file");
    return;
  }
  open(path);
}

void LogFile::open(const std::filesystem::path& path) {
  try {
    // Opened before anything else changes: if this throws, a file already open and its callback
    // stay in use.
    auto f = std::make_unique<Tempest::WFile>(path);
    Tempest::Log::setOutputCallback(nullptr);
    file = std::move(f);
  } catch(...) {
    Tempest::Log::e("unable to initialize log-file");
    return;
  }
  Tempest::Log::setOutputCallback([this](Tempest::Log::Mode mode, const char* msg) { writeLine(mode, msg); });
  // Goes through the callback just installed, so it lands in the new file.
  Tempest::Log::d(Version::productName, " version: ", Version::major, ".", Version::minor, " ", Version::stage,
                  ". build: ", Version::build);
}

void LogFile::close() {
  Tempest::Log::setOutputCallback(nullptr);
  file.reset();
}

std::string LogFile::formatLine(Tempest::Log::Mode mode, std::time_t utcSeconds, const char* message) {
  const char* tag = "[ ]";
  switch(mode) {
  case Tempest::Log::Info:
    tag = "[I] ";
    break;
  case Tempest::Log::Error:
    tag = "[E] ";
    break;
  case Tempest::Log::Debug:
    tag = "[D] ";
    break;
  }

  std::tm tm = {};
  gmtime_r(&utcSeconds, &tm);
  char time[128];
  // The hour is padded with a blank, not a zero: 09:05:07 becomes " 9:05:07 ".
  std::snprintf(time, sizeof(time), "%2d:%02d:%02d ", tm.tm_hour, tm.tm_min, tm.tm_sec);

  std::string line = tag;
  line += time;
  line += message;
  line += '\n';
  return line;
}

void LogFile::writeLine(Tempest::Log::Mode mode, const char* message) {
  const auto now  = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  const auto line = formatLine(mode, now, message);
  // One write per line: the facility serialises messages, so lines never interleave.
  file->write(line.data(), line.size());
  // A line the disk refuses has nowhere else to be reported.
  (void)file->flush();
}
