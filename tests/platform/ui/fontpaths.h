#pragma once

#include <string>

namespace ZorvaTest {

// The interface faces the build copies beside the executable, in the order the font takes them:
// regular, bold, italic, bold italic.
inline std::string fontFile(const char* name) { return std::string(ZORVA_BIN_DIR) + "/data/font/" + name; }

inline std::string lightFace() { return fontFile("Roboto-Light.ttf"); }
inline std::string boldFace() { return fontFile("Roboto-Bold.ttf"); }
inline std::string lightItalicFace() { return fontFile("Roboto-LightItalic.ttf"); }
inline std::string italicFace() { return fontFile("Roboto-Italic.ttf"); }

}
