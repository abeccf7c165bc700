// The weight of a sample x pixels from the centre of a blur of radius r (the centre weighs 1).
float gaussWeight(float x, float r) {
  return exp(-4.5 * x * x / (r * r));
}
