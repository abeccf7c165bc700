#pragma once

#include <cstdint>

// A float truncated toward zero into a signed 32-bit integer. NaN and values outside the
// 32-bit range, whose plain conversion is undefined, give INT32_MIN.
int32_t truncToInt32(float v);
