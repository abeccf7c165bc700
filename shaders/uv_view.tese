#version 450
#extension GL_GOOGLE_include_directive : require
#define MESH_UV
#include "meshview.tese.glsl"
