#pragma once
// Hue, saturation and value to red, green and blue (each 0 to 1). Header only, so the roster's
// plain data uses it without linking the engine.
#include <array>
#include <cmath>

namespace eng {

// `hueDeg` in degrees (any value: it wraps round the wheel), `s` and `v` from 0 to 1.
inline std::array<double, 3> hsvToRgb(double hueDeg, double s, double v) {
  double h = std::fmod(hueDeg, 360.0);
  if (h < 0) h += 360;
  const double c = v * s, x = c * (1 - std::fabs(std::fmod(h / 60.0, 2.0) - 1)), m = v - c;
  double r = 0, g = 0, b = 0;
  if (h < 60) r = c, g = x;
  else if (h < 120) r = x, g = c;
  else if (h < 180) g = c, b = x;
  else if (h < 240) g = x, b = c;
  else if (h < 300) r = x, b = c;
  else r = c, b = x;
  return {r + m, g + m, b + m};
}

}  // namespace eng
