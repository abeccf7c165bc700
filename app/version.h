/*
 * Holds the product name, version numbers and stage label as compile-time constants for includers.
 */
#pragma once

namespace Version {

inline constexpr const char* productName = "Zorva Materials";
inline constexpr int         major       = 0;
inline constexpr int         minor       = 18;
inline constexpr const char* stage       = "[Beta]";
inline constexpr int         build       = 51;

}
