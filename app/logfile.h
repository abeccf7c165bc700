#pragma once

#include "platform/core/file.h"
#include "platform/core/log.h"

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

// Sends every log message to "log.txt" in the per-user data folder as one tagged,
// time-stamped line, flushed at once so a crash loses nothing.
class LogFile {
  public:
    LogFile()                          = default;
    LogFile(const LogFile&)            = delete;
    LogFile& operator=(const LogFile&) = delete;
    ~LogFile();

    // Opens dataDir()/"log.txt" (the working directory when dataDir is empty) and writes the banner.
    void open();
    // Same with an explicit file. When the file cannot be opened the error is logged to the
    // default output (stderr) and the program goes on without a log file.
    void open(const std::filesystem::path& file);
    void close();

    bool isOpen() const { return file != nullptr; }

    // One line as written to the file: tag, UTC time "%2d:%02d:%02d ", message, line feed.
    static std::string formatLine(Tempest::Log::Mode mode, std::time_t utcSeconds, const char* message);

  private:
    void writeLine(Tempest::Log::Mode mode, const char* message);

    std::unique_ptr<Tempest::WFile> file;
};
