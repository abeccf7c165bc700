#version 450
#extension GL_GOOGLE_include_directive : require
// The full-screen passes of the iterative pass sets.
#include "fullscreen.glsl"
