#pragma once

#include "app/settings.h"
#include "app/workspace.h"
#include "platform/core/log.h"

#include "countingworkers.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream     in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Collects the log lines (of one level, or all) while it lives. While worker threads may
// still log, read through snapshot(); `lines` is for reading once they are quiet.
struct LogCapture {
    std::vector<std::string> lines;
    explicit LogCapture(int level = -1) {
      Tempest::Log::setOutputCallback([this, level](Tempest::Log::Mode mode, const char* msg) {
        std::lock_guard<std::mutex> guard(sync);
        if(level < 0 || int(mode) == level)
          lines.push_back(msg);
        if(mode == Tempest::Log::Error)
          errors.push_back(msg);
      });
    }
    std::vector<std::string> snapshot() const {
      std::lock_guard<std::mutex> guard(sync);
      return lines;
    }
    // The lines logged at the error level, whatever level the capture keeps.
    std::vector<std::string> errorSnapshot() const {
      std::lock_guard<std::mutex> guard(sync);
      return errors;
    }
    LogCapture(const LogCapture&)            = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    ~LogCapture() { Tempest::Log::setOutputCallback({}); }

  private:
    mutable std::mutex       sync;
    std::vector<std::string> errors;
};

// A workspace over a temporary folder holding the standard-library project "std" (SetUp
// writes extra files first when stdFiles names them), with workers that count requests.
struct WorkspaceTest : ::testing::Test {
    TempDir                    dir;
    Settings                   settings{dir / "settings.json"};
    CountingWorkers*           workers = nullptr;
    std::unique_ptr<Workspace> ws;
    std::vector<std::string>   stdFiles;

    void SetUp() override {
      for(const auto& f : stdFiles)
        dir.write("std/" + f);
      auto w  = std::make_unique<CountingWorkers>();
      workers = w.get();
      ws      = std::make_unique<Workspace>(dir.project("std"), std::move(w));
    }
};
