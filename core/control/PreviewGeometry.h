#pragma once

// Where a picture lands in the preview pane, in the pane's client pixels.
struct PreviewGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool IsEmpty() const { return width <= 0 || height <= 0; }
  bool operator==(const PreviewGeometry&) const = default;
};

// Fits an imageWidth x imageHeight picture into a paneWidth x paneHeight pane with its proportions
// kept: one dimension fills the pane, the other is centred with the odd pixel below or to the
// right. Equal proportions count as the wide case. Nothing (an empty result) for a zero size, or
// where a cross product would not fit 32 signed bits.
PreviewGeometry FitIntoPane(int paneWidth, int paneHeight, int imageWidth, int imageHeight);
