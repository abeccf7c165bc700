/*
 * Converts between RGB and HSV, with the hue as a fraction of the full circle. The double versions
 * do the work and the float versions wrap them.
 */
#include "ui/widgets/colorconversion.h"

#include <algorithm>
#include <cmath>

void hsvToRgbD(double h, double s, double v, double& r, double& g, double& b) {
  if(s <= 0) {
    r = g = b = v;
    return;
  }
  const double t = h * 6;
  // The sector as an integer: a NaN or huge hue must not reach the conversion, which would be
  // undefined; NaN becomes sector 0, anything past the ends takes the end's sector.
  int i = 0;
  if(std::isnan(t))
    i = 0;
  else if(t >= 6)
    i = 6;
  else if(t <= -1)
    i = -1;
  else
    i = int(t);
  double f = std::isfinite(t) ? t - std::trunc(t) : 0;
  if(i >= 6)
    f = 0;
  // For hue 0.25 with s = v = 1, t is 1.5: sector 1, f = 0.5, p = 0 and q = 0.5, giving (0.5, 1,
  // 0).
  const double p      = (1 - s) * v;
  const double q      = (1 - f * s) * v;
  const double w      = (1 - (1 - f) * s) * v;
  // Hue 1 closes the circle and is red again, like hue 0.
  const int    sector = i < 6 ? i : 0;
  switch(sector) {
  case 0:
    r = v;
    g = w;
    b = p;
    break;
  case 1:
    r = q;
    g = v;
    b = p;
    break;
  case 2:
    r = p;
    g = v;
    b = w;
    break;
  case 3:
    r = p;
    g = q;
    b = v;
    break;
  case 4:
    r = w;
    g = p;
    b = v;
    break;
  // Sector 5, and -1 for hues far below 0.
  default:
    r = v;
    g = p;
    b = q;
    break;
  }
}

void hsvToRgb(float h, float s, float v, float& r, float& g, float& b) {
  double dr = 0, dg = 0, db = 0;
  hsvToRgbD(h, s, v, dr, dg, db);
  r = float(dr);
  g = float(dg);
  b = float(db);
}

void rgbToHsvD(double r, double g, double b, double& h, double& s, double& v) {
  const double mx = std::max({r, g, b});
  const double mn = std::min({r, g, b});
  const double d  = mx - mn;
  // The tiny addend avoids 0 / 0 for black here and for greys below, which get hue 0.
  s               = d / (mx + 1e-20);
  v               = mx;
  double sixths   = 0;
  if(r == mx)
    sixths = (g - b) / (d + 1e-20);
  else if(g == mx)
    sixths = (b - r) / (d + 1e-20) + 2;
  else
    sixths = (r - g) / (d + 1e-20) + 4;
  // Reds leaning to blue: (1, 0, 0.5) gives -0.5, which becomes 5.5 and hue 0.917.
  if(sixths < 0)
    sixths += 6;
  h = sixths / 6;
}

void rgbToHsv(float r, float g, float b, float& h, float& s, float& v) {
  double dh = 0, ds = 0, dv = 0;
  rgbToHsvD(r, g, b, dh, ds, dv);
  h = float(dh);
  s = float(ds);
  v = float(dv);
}
