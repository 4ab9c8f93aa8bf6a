/*
 * Paints a synthetic screen into a 24-bit image held by the object, using fixed formulas and
 * position hashes, with no random source or clock. The constructor prepares the image and its row
 * stride, then Make paints back to front, so later shapes cover earlier ones. Fill and Text clip
 * their pixels before handing them to Put, which checks no bounds. Make moves the image out and
 * only the constructor prepares one, so an object serves for a single call.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/image/CapturedImage.h"

// A desktop as screens mostly show one, for the lossless writers: a gradient wallpaper, a panel
// with icons, overlapping windows with title bars and flat bodies, lines of text-like glyphs with
// grey edge pixels, and a grainy photo in one window.
class DesktopPicture {
 public:
  DesktopPicture(int width, int height) : width_(width), height_(height) {
    image_.Prepare(width, height, 24);
    stride_ = static_cast<size_t>(DibStride(width, 24));
  }

  CapturedImage Make() {
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        Put(x, y, 40 + 60 * y / height_, 70 + 40 * x / width_, 120 + 50 * y / height_);
    Fill(0, 0, width_, 28, 34, 36, 40);
    for (int i = 0; i < width_ / 200; ++i)
      Fill(8 + i * 36, 4, 20, 20, 80 + i * 13 % 120, 140, 200);
    // At 1920 x 1080 this gives 4 windows of 960 x 540 with left edges at 40, 424, 808 and 1192;
    // the last would end at 2152, so Fill and Text cut it at the right border.
    const int windows = 3 + width_ / 1000;
    for (int i = 0; i < windows; ++i) {
      const int wx = 40 + i * width_ / (windows + 1), wy = 60 + i * height_ / (2 * windows);
      const int ww = width_ / 2, wh = height_ / 2;
      Fill(wx - 1, wy - 1, ww + 2, wh + 2, 20, 20, 20);
      Fill(wx, wy, ww, 30, 220, 222, 226);
      Fill(wx, wy + 30, ww, wh - 30, 250, 250, 250);
      Fill(wx + ww - 24, wy + 8, 14, 14, 200, 60, 60);
      Fill(wx, wy + 30, 180, wh - 30, 236, 238, 242);
      Text(wx + 10, wy + 40, 160, wh - 50, static_cast<uint32_t>(i * 977 + 1));
      Text(wx + 200, wy + 40, ww - 220, wh - 50, static_cast<uint32_t>(i * 977 + 500));
    }
    const int px = width_ / 2, py = height_ / 2;
    for (int y = py; y < std::min(height_, py + height_ / 4); ++y)
      for (int x = px; x < std::min(width_, px + width_ / 4); ++x) {
        // The top hash byte modulo 17, less 8, gives -8 to 8, and one value goes to all three
        // channels, so the grain is grey.
        const int grain = static_cast<int>((Hash(x, y) >> 24) % 17) - 8;
        Put(x, y, static_cast<int>(120 + 80 * std::sin(x * 0.02)) + grain,
            static_cast<int>(100 + 60 * std::cos(y * 0.03)) + grain, 90 + grain);
      }
    return std::move(image_);
  }

 private:
  static uint32_t Hash(uint32_t x, uint32_t y) {
    uint32_t h = x * 2654435761u ^ y * 40503u;
    h ^= h >> 15;
    h *= 2246822519u;
    return h ^ (h >> 13);
  }

  void Put(int x, int y, int r, int g, int b) {
    const auto c = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    // Rows are stored bottom-up, so y = 0 lands in the last row, and the bytes go blue, green,
    // red.
    uint8_t* at = image_.pixels() + static_cast<size_t>(height_ - 1 - y) * stride_ + 3 * x;
    at[0] = c(b), at[1] = c(g), at[2] = c(r);
  }

  void Fill(int x0, int y0, int w, int h, int r, int g, int b) {
    for (int y = std::max(0, y0); y < std::min(height_, y0 + h); ++y)
      for (int x = std::max(0, x0); x < std::min(width_, x0 + w); ++x)
        Put(x, y, r, g, b);
  }

  // Lines of words, each glyph a 7 x 11 cell of hashed strokes.
  void Text(int x0, int y0, int w, int h, uint32_t seed) {
    // A glyph covers rows 3 to 13 of its 18-pixel line, so a line is drawn only while h exceeds
    // its first 14 rows: h = 490 gives 27 lines, a negative h none.
    for (int line = 0; line * 18 + 14 < h; ++line) {
      int x = x0;
      uint32_t words = 0;
      while (x + 8 < x0 + w) {
        const uint32_t word = Hash(seed + static_cast<uint32_t>(line), words++);
        const int letters = 2 + static_cast<int>(word % 9);
        for (int l = 0; l < letters && x + 8 < x0 + w; ++l, x += 8) {
          const uint32_t glyph = Hash(word, static_cast<uint32_t>(l));
          for (int gy = 0; gy < 11; ++gy)
            for (int gx = 0; gx < 7; ++gx) {
              const uint32_t bit =
                  Hash(glyph + static_cast<uint32_t>(gy), static_cast<uint32_t>(gx)) % 5;
              const bool stroke = gx == 1 + static_cast<int>(glyph % 5) ||
                                  gy == 2 + static_cast<int>(glyph % 7) || bit == 0;
              if (!stroke) continue;
              const int shade = bit == 1 ? 140 : 30;
              // Only the right and bottom edges need a test, because Make passes starts of at
              // least x = 50 and y = 100.
              if (y0 + line * 18 + 3 + gy < height_ && x + gx < width_)
                Put(x + gx, y0 + line * 18 + 3 + gy, shade, shade, shade + 10);
            }
        }
        x += 8;
      }
    }
  }

  int width_, height_;
  size_t stride_ = 0;
  CapturedImage image_;
};
