#version 450
#extension GL_GOOGLE_include_directive : require
#define SOURCES 1
#include "fillmap.glsl"
