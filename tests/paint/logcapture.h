/*
 * Registers a log output callback that tags each message by its mode and appends it to a vector
 * tests can search.
 */
#pragma once

#include "platform/core/log.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ZorvaTest {

// Collects the log lines written while it lives.
class LogCapture {
  public:
    LogCapture() {
      Tempest::Log::setOutputCallback([this](Tempest::Log::Mode mode, const char* text) {
        lines.push_back(std::string(mode == Tempest::Log::Debug   ? "[D] "
                                    : mode == Tempest::Log::Error ? "[E] "
                                                                  : "[I] ") +
                        text);
      });
    }
    // The callback holds this object's address, so it must go before the lines do.
    ~LogCapture() { Tempest::Log::setOutputCallback({}); }

    // Compares whole lines, tag included.
    bool has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }

    std::vector<std::string> lines;
};

}
