#version 450
#extension GL_GOOGLE_include_directive : require
// Every full-screen pass and every program generated from a node graph.
#include "fullscreen.glsl"
