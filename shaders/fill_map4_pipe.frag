#version 450
#extension GL_GOOGLE_include_directive : require
#define SOURCES 4
#include "fillmap.glsl"
