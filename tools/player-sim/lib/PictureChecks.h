// Measures for telling a drawn picture from a blank one, used by the tests
// that look at what the visualization drew.
#pragma once

#include <array>
#include <optional>

#include "WindowCapture.h"

namespace player_sim {

// A rectangle of the picture: left and top inside, right and bottom outside.
struct Region {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// Rows of the region whose pixels are not all of one colour. A background
// made of horizontal bands counts 0; a flat line only the rows it covers.
int CountNonUniformRows(const Picture& picture, const Region& region);

// The rows from the first to the last non-uniform one (bottom outside);
// none when every row is uniform.
std::optional<Region> NonUniformRowSpan(const Picture& picture, const Region& region);

// Pixels unlike the first pixel of their row: with the region's left edge
// on the background, how much ink a drawing uses.
int CountPixelsUnlikeRowStart(const Picture& picture, const Region& region);

// Mean red, green and blue over the region.
std::array<double, 3> MeanColour(const Picture& picture, const Region& region);

// Variance of the luminance (0-255) over the region.
double LuminanceVariance(const Picture& picture, const Region& region);

}  // namespace player_sim
