#pragma once

// Points, sizes and rectangles of whole pixels, in the pixels of whatever they lie on: the
// screen's device pixels for what is captured, a window's own for what it draws.
struct PixelPoint {
  int x = 0, y = 0;
  bool operator==(const PixelPoint&) const = default;
};

struct PixelSize {
  int width = 0, height = 0;
  bool operator==(const PixelSize&) const = default;
};

struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;

  constexpr PixelRect() = default;
  constexpr PixelRect(int left, int top, int w, int h) : x(left), y(top), width(w), height(h) {}
  constexpr PixelRect(PixelPoint origin, PixelSize size)
      : x(origin.x), y(origin.y), width(size.width), height(size.height) {}

  // One past the last column and row.
  constexpr int Right() const { return x + width; }
  constexpr int Bottom() const { return y + height; }
  constexpr PixelPoint Origin() const { return {x, y}; }
  constexpr PixelSize Size() const { return {width, height}; }
  constexpr bool Empty() const { return width <= 0 || height <= 0; }
  constexpr bool Contains(PixelPoint p) const {
    return p.x >= x && p.x < Right() && p.y >= y && p.y < Bottom();
  }
  bool operator==(const PixelRect&) const = default;
};

// The pixels two rectangles share; the empty rectangle where they share none.
constexpr PixelRect Intersection(const PixelRect& a, const PixelRect& b) {
  const int left = a.x > b.x ? a.x : b.x, top = a.y > b.y ? a.y : b.y;
  const int right = a.Right() < b.Right() ? a.Right() : b.Right();
  const int bottom = a.Bottom() < b.Bottom() ? a.Bottom() : b.Bottom();
  if (right <= left || bottom <= top) return {};
  return {left, top, right - left, bottom - top};
}
