#pragma once

class CapturedImage;

// The preview of the main tab as the capture controller sees it.
class PreviewDisplay {
 public:
  virtual ~PreviewDisplay() = default;
  // Black all over.
  virtual void ClearPreview() = 0;
  // The picture scaled to fit with its proportions kept, read from its rows during the call;
  // nothing for no pixels or an empty size.
  virtual void ShowPreviewImage(const CapturedImage& image) = 0;
  // One large white number on black: the seconds a countdown has left.
  virtual void ShowCountdown(int seconds) = 0;
};
