#version 450
#extension GL_GOOGLE_include_directive : require
#define MESH_ONE_TEXTURE
#include "meshview.frag.glsl"
