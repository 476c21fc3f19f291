/*
 * Measures pixels of a captured Picture inside a rectangle, to tell drawn content from flat
 * backgrounds. Each function first clips the rectangle to the picture, so parts outside are
 * dropped and a rectangle wholly outside gives empty loops. Pixels are compared by the first three
 * bytes that At returns.
 */
#include "PictureChecks.h"

#include <algorithm>
#include <cstring>

namespace player_sim {
namespace {

Region Clip(const Picture& picture, const Region& region) {
  // Only the bounds are clamped; a rectangle with right at or before left is kept, and the loops
  // below then do nothing across it.
  return {std::max(0, region.left), std::max(0, region.top), std::min(picture.width, region.right),
          std::min(picture.height, region.bottom)};
}

bool IsUniformRow(const Picture& picture, const Region& region, int y) {
  const uint8_t* first = picture.At(region.left, y);
  // The row's first pixel is the reference; a row one pixel wide is always uniform.
  for (int x = region.left + 1; x < region.right; ++x) {
    if (std::memcmp(first, picture.At(x, y), 3) != 0) return false;
  }
  return true;
}

}  // namespace

int CountNonUniformRows(const Picture& picture, const Region& wanted) {
  const Region region = Clip(picture, wanted);
  int rows = 0;
  for (int y = region.top; y < region.bottom; ++y) {
    if (!IsUniformRow(picture, region, y)) ++rows;
  }
  return rows;
}

std::optional<Region> NonUniformRowSpan(const Picture& picture, const Region& wanted) {
  const Region region = Clip(picture, wanted);
  std::optional<Region> span;
  for (int y = region.top; y < region.bottom; ++y) {
    if (IsUniformRow(picture, region, y)) continue;
    // top is fixed at the first non-uniform row and bottom moves to just past the last, so uniform
    // rows in between are included; e.g. non-uniform rows 5 and 9 give top 5, bottom 10.
    if (!span) span = Region{region.left, y, region.right, y + 1};
    span->bottom = y + 1;
  }
  return span;
}

int CountPixelsUnlikeRowStart(const Picture& picture, const Region& wanted) {
  const Region region = Clip(picture, wanted);
  int count = 0;
  for (int y = region.top; y < region.bottom; ++y) {
    const uint8_t* first = picture.At(region.left, y);
    // The first pixel is never counted, so a row of width w adds at most w - 1.
    for (int x = region.left + 1; x < region.right; ++x) {
      if (std::memcmp(first, picture.At(x, y), 3) != 0) ++count;
    }
  }
  return count;
}

std::array<double, 3> MeanColour(const Picture& picture, const Region& wanted) {
  const Region region = Clip(picture, wanted);
  std::array<double, 3> sum{};
  double count = 0.0;
  for (int y = region.top; y < region.bottom; ++y) {
    for (int x = region.left; x < region.right; ++x) {
      for (int c = 0; c < 3; ++c) sum[c] += picture.At(x, y)[c];
      count += 1.0;
    }
  }
  // An empty region gives {0, 0, 0}.
  if (count > 0.0) {
    for (double& channel : sum) channel /= count;
  }
  return sum;
}

double LuminanceVariance(const Picture& picture, const Region& wanted) {
  const Region region = Clip(picture, wanted);
  double sum = 0.0;
  double squares = 0.0;
  double count = 0.0;
  for (int y = region.top; y < region.bottom; ++y) {
    for (int x = region.left; x < region.right; ++x) {
      const uint8_t* p = picture.At(x, y);
      // Rec. 601 luma weights applied to bytes 0, 1 and 2 in that order.
      const double luminance = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
      sum += luminance;
      squares += luminance * luminance;
      count += 1.0;
    }
  }
  if (count == 0.0) return 0.0;
  const double mean = sum / count;
  // The population variance, E[x²] - mean²; a single-colour region gives 0 up to rounding, and an
  // empty region returns 0 early.
  return squares / count - mean * mean;
}

}  // namespace player_sim
