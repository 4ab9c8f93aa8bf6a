/*
 * Copies the few rows of a grab that get drawn on, in at most two runs, and lends them out for
 * drawing and for putting the picture together. Copy comes first: Drawable and Patches hand out
 * pointers into its buffers, which the next Copy refills.
 */
#include "core/capture/PatchedRows.h"

#include <algorithm>
#include <utility>

RowSpan PatchedRows::Cut(RowSpan span) const {
  const int first = std::max(span.first, 0);
  // A grab without rows counts as zero rows high, so every span comes out empty.
  const int end = std::min(span.End(), grab_.rows == nullptr ? 0 : grab_.height);
  return end > first ? RowSpan{first, end - first} : RowSpan{};
}

void PatchedRows::Copy(const ScreenPixels& grab, RowSpan a, RowSpan b) {
  grab_ = grab;
  used_ = 0;
  a = Cut(a);
  b = Cut(b);
  // After the swap a is empty only when both are, so the test below need check b alone.
  if (a.Empty()) std::swap(a, b);
  // Touching counts as well: rows 0-9 and 10-14 meet (10 <= 10) and become one run of 15.
  if (!b.Empty() && b.first <= a.End() && a.first <= b.End()) {
    const int first = std::min(a.first, b.first);
    a = {first, std::max(a.End(), b.End()) - first};
    b = {};
  }
  const size_t line = static_cast<size_t>(grab.bytesPerLine);
  for (const RowSpan span : {a, b}) {
    if (span.Empty()) continue;
    Run& run = runs_[used_++];
    run.span = span;
    run.bytes.assign(grab.rows + static_cast<size_t>(span.first) * line,
                     grab.rows + static_cast<size_t>(span.End()) * line);
  }
}

DrawablePixels PatchedRows::Drawable(RowSpan span, int& first) {
  span = Cut(span);
  for (size_t i = 0; i < used_ && !span.Empty(); ++i) {
    Run& run = runs_[i];
    if (span.first < run.span.first || span.End() > run.span.End()) continue;
    first = run.span.first;
    return {grab_.width,        run.span.count,   grab_.depth, grab_.bitsPerPixel,
            grab_.bytesPerLine, run.bytes.data(), grab_.masks};
  }
  first = 0;
  return {};
}

std::array<PixelRows::Patch, PixelRows::kMaxPatches> PatchedRows::Patches() const {
  std::array<PixelRows::Patch, PixelRows::kMaxPatches> patches{};
  for (size_t i = 0; i < used_; ++i)
    patches[i] = {runs_[i].span.first, runs_[i].span.count, runs_[i].bytes.data(),
                  grab_.bytesPerLine};
  return patches;
}
