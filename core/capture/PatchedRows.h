#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/capture/ScreenDevice.h"
#include "core/image/PixelRows.h"

// A run of a picture's rows: rows first .. first + count - 1.
struct RowSpan {
  int first = 0;
  int count = 0;
  bool Empty() const { return count <= 0; }
  int End() const { return first + count; }
  bool operator==(const RowSpan&) const = default;
};

// Copies of the few rows of a grab that are drawn on (under the arrow, under the overlay text), so
// that the grab itself is only read: the picture takes those rows from here and all others from
// the grab. The copies stay as they are until the next Copy.
class PatchedRows {
 public:
  // Drops what was copied before and copies the rows of each span, cut to grab's rows, into a run
  // of its own; two spans that overlap or touch share one run.
  void Copy(const ScreenPixels& grab, RowSpan a, RowSpan b);
  // The run that holds span (one of the spans last copied), to draw on; first receives the
  // picture's row at the run's top. No rows where nothing of span was copied.
  DrawablePixels Drawable(RowSpan span, int& first);
  // The runs, as the rows a picture takes from here instead of from the grab.
  std::array<PixelRows::Patch, PixelRows::kMaxPatches> Patches() const;

 private:
  struct Run {
    RowSpan span;
    std::vector<uint8_t> bytes;
  };
  RowSpan Cut(RowSpan span) const;

  ScreenPixels grab_;
  std::array<Run, PixelRows::kMaxPatches> runs_;
  size_t used_ = 0;
};
