#pragma once

#include <string>
#include <string_view>

namespace Tempest {

// UTF-8 <-> UTF-16 conversion. Invalid sequences are replaced with U+FFFD rather than
// throwing: paths and names come from the file system and from user files.
class TextCodec {
  public:
    static std::u16string toUtf16(std::string_view utf8);
    static std::string    toUtf8(std::u16string_view utf16);
};

}
