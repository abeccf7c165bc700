#pragma once

#include "platform/ui/clipboard.h"

namespace Tempest {

// The system clipboard through SDL. Text from other programs that is not valid UTF-8 has its
// broken sequences replaced by U+FFFD.
class SdlClipboard final : public Clipboard {
  public:
    std::string text() const override;
    void        setText(std::string_view utf8) override;
};

}
