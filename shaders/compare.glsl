// Values closer than this compare as equal, so that rounding in earlier passes does not decide.
const float Epsilon = 0.0001;

vec4 equalTo(vec4 a, vec4 b) {
  return vec4(lessThan(abs(a - b), vec4(Epsilon)));
}

vec4 lessThanValue(vec4 a, vec4 b) {
  return (1.0 - equalTo(a, b)) * vec4(lessThan(a, b));
}

vec4 lessOrEqual(vec4 a, vec4 b) {
  return max(equalTo(a, b), vec4(lessThan(a, b)));
}
