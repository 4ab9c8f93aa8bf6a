#include "core/control/PreviewGeometry.h"

#include <cstdint>
#include <limits>

PreviewGeometry FitIntoPane(int paneWidth, int paneHeight, int imageWidth, int imageHeight) {
  if (paneWidth <= 0 || paneHeight <= 0 || imageWidth <= 0 || imageHeight <= 0) return {};
  // The comparison is one of 32-bit products; beyond them there is no answer to keep, so such a
  // picture is left undrawn rather than placed by a wrapped product.
  const int64_t tall = int64_t{imageHeight} * paneWidth;
  const int64_t wide = int64_t{imageWidth} * paneHeight;
  constexpr int64_t kLimit = std::numeric_limits<int32_t>::max();
  if (tall > kLimit || wide > kLimit) return {};
  if (tall > wide) {
    const int width = static_cast<int>(wide / imageHeight);
    return {(paneWidth - width) / 2, 0, width, paneHeight};
  }
  const int height = static_cast<int>(tall / imageWidth);
  return {0, (paneHeight - height) / 2, paneWidth, height};
}
