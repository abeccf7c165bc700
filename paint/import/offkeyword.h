#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

// The keyword that may open an OFF file: [ST][C][N][4][n]OFF. "4" gives each vertex a
// homogeneous coordinate more; "n" puts the vertices' dimension right after the keyword.
struct OffKeyword {
    bool normals     = false;
    bool homogeneous = false;
    bool dimensioned = false;

    // nullopt when the word is no such keyword.
    static std::optional<OffKeyword> parse(std::string_view word) {
      const auto eat = [&word](std::string_view prefix) {
        if(!word.starts_with(prefix))
          return false;
        word.remove_prefix(prefix.size());
        return true;
      };
      eat("ST");
      eat("C");
      OffKeyword k;
      k.normals     = eat("N");
      k.homogeneous = eat("4");
      k.dimensioned = eat("n");
      if(word != "OFF")
        return std::nullopt;
      return k;
    }

    // Whether some keyword begins with the word (a file cut in its keyword).
    static bool couldStart(std::string_view word) {
      for(unsigned flags = 0; flags < 32; ++flags) {
        std::string keyword;
        for(unsigned bit = 0; bit < 5; ++bit)
          if((flags >> bit & 1) != 0)
            keyword += std::array<const char*, 5>{"ST", "C", "N", "4", "n"}[bit];
        if((keyword + "OFF").starts_with(word))
          return true;
      }
      return false;
    }
};
