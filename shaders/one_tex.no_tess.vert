#version 450
#extension GL_GOOGLE_include_directive : require
#define MESH_NO_TESS
#include "meshview.vert.glsl"
