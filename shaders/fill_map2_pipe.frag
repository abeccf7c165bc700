#version 450
#extension GL_GOOGLE_include_directive : require
#define SOURCES 2
#include "fillmap.glsl"
