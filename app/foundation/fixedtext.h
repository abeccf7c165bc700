#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

// Text built in a buffer of fixed size. What does not fit is cut, as a formatted print into a
// buffer of that many bytes would cut it, and the text always ends with a NUL. Nothing is
// allocated: the JSON writer promises that, and the crash-report writer runs in signal
// handlers.
template <size_t Capacity>
class FixedText {
  public:
    static_assert(Capacity > 0);

    FixedText() { buffer[0] = '\0'; }

    FixedText& operator<<(std::string_view s) {
      const size_t n = s.size() < room() ? s.size() : room();
      std::memcpy(buffer + length, s.data(), n);
      length += n;
      buffer[length] = '\0';
      return *this;
    }
    FixedText& operator<<(char c) { return *this << std::string_view(&c, 1); }

    // Bytes that can still be added before the text is cut.
    size_t room() const { return Capacity - 1 - length; }
    void   clear() {
        length    = 0;
        buffer[0] = '\0';
    }

    size_t           size() const { return length; }
    const char*      c_str() const { return buffer; }
    std::string_view view() const { return {buffer, length}; }

  private:
    char   buffer[Capacity];
    size_t length = 0;
};
