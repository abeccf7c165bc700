#pragma once

#include <string>
#include <string_view>

namespace Tempest {

// The clipboard text inputs copy to and paste from. This base keeps the text in memory, which is
// all a headless program has; a native window installs one backed by the system clipboard
// (SystemApi::setClipboard).
class Clipboard {
  public:
    Clipboard()                            = default;
    Clipboard(const Clipboard&)            = delete;
    Clipboard& operator=(const Clipboard&) = delete;
    virtual ~Clipboard()                   = default;

    virtual std::string text() const { return stored; }
    virtual void        setText(std::string_view utf8) { stored = std::string(utf8); }

  private:
    std::string stored;
};

}
