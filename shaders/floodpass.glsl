// The bindings of the propagation passes: the mask, the result of the previous pass and, for the
// passes that check for change, the done flag that any changed pixel clears.
layout(binding = 0) uniform sampler2D mask;

layout(push_constant) uniform Push {
  vec2 pixelSize;
} push;

// The texture coordinate of a pixel centre, computed alike by the render and compute passes: the
// check must repeat the step bit for bit, or a tie between two seeds decided the other way
// would count as a change forever.
vec2 pixelCentre(vec2 fragCoord) {
  return fragCoord * push.pixelSize;
}

#ifdef FLOOD_STEP
layout(binding = 1) uniform sampler2D prev;
#endif

#ifdef FLOOD_CHECK
layout(std430, binding = 2) buffer Done {
  int flag;
} done;

// Compared so that a NaN counts as a change.
void reportChange(vec4 before, vec4 after) {
  if(!(before == after))
    atomicExchange(done.flag, 0);
}
#endif
