#version 450
#extension GL_GOOGLE_include_directive : require
// A tile-sampler cell with 1 pattern input(s).
#define TILING_SOURCES 1
#include "tilingsource.glsl"
