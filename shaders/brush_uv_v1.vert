#version 450
#extension GL_GOOGLE_include_directive : require
// The dab brush in UV space: the full-screen quad.
#include "fullscreen.glsl"
