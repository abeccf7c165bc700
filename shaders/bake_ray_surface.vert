#version 450
#extension GL_GOOGLE_include_directive : require
#include "bakeray.glsl"
#include "bakevertex.glsl"
