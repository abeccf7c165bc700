#pragma once

// Conversions between RGB and HSV. Hue is in turns (0 <= h < 1, six sectors of 1/6), saturation
// in 0..1 and value is the largest RGB component. The float forms compute in double precision
// and round the results.

void hsvToRgbD(double h, double s, double v, double& r, double& g, double& b);
void hsvToRgb(float h, float s, float v, float& r, float& g, float& b);

void rgbToHsvD(double r, double g, double b, double& h, double& s, double& v);
void rgbToHsv(float r, float g, float b, float& h, float& s, float& v);
