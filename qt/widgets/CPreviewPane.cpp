/*
 * Keeps the state of a preview and paints it over a widget's contents rectangle from an event
 * filter. Each request stores what to show and calls update; the paint event that follows draws
 * from the stored state, so several requests before it end in one painting of the last. A picture
 * is scaled once, when it is handed in, and the font of the countdown is kept until the height
 * changes. A request that cannot be met leaves the former content in place.
 */
#include "qt/widgets/CPreviewPane.h"

#include <QColor>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <QString>
#include <algorithm>
#include <utility>
#include <vector>

#include "core/base/LittleEndian.h"
#include "core/control/PreviewGeometry.h"
#include "core/image/CapturedImage.h"
#include "core/image/RgbConversion.h"

namespace {

constexpr int kCountdownMargin = 30;

// The picture at width x height, each pixel taken from the source pixel nearest its centre.
QImage PickPixels(const PixelRows& rows, int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  if (picture.isNull()) return picture;
  const int64_t imageWidth = rows.width;
  const int64_t imageHeight = rows.height;
  const int bytes = rows.layout == PixelRows::Layout::Bgrx32  ? 4
                    : rows.layout == PixelRows::Layout::Bgr24 ? 3
                                                              : 2;
  // Byte offsets into a row, worked out once because they are the same for every row.
  std::vector<int64_t> columns(static_cast<size_t>(width));
  // Four source columns shown in two give 1*4/4 = 1 and 3*4/4 = 3, which at 3 bytes a pixel are
  // offsets 3 and 9. The division comes before the multiplication by bytes, so an offset falls on
  // the start of a pixel, and the result stays below imageWidth.
  for (int x = 0; x < width; ++x)
    columns[static_cast<size_t>(x)] =
        (2 * int64_t{x} + 1) * imageWidth / (2 * int64_t{width}) * bytes;
  for (int y = 0; y < height; ++y) {
    const int64_t fromTop = (2 * int64_t{y} + 1) * imageHeight / (2 * int64_t{height});
    const uint8_t* row = rows.Row(static_cast<int>(fromTop));
    auto* out = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = row + columns[static_cast<size_t>(x)];
      // The bytes lie in the order blue, green, red; the 16-bit form gets its opaque alpha added
      // here.
      out[x] = bytes == 2 ? 0xff000000u | Expand555(static_cast<uint16_t>(ReadLittleEndian(p, 2)))
                          : qRgb(p[2], p[1], p[0]);
    }
  }
  return picture;
}

}  // namespace

CPreviewPane::~CPreviewPane() {
  // The pointer turns null by itself when the widget is destroyed first.
  if (window_) window_->removeEventFilter(this);
}

void CPreviewPane::SetPaneWindow(QWidget* window) {
  // Without this the former widget's paint events would still reach the filter.
  if (window_) window_->removeEventFilter(this);
  window_ = window;
  if (!window_) return;
  window_->installEventFilter(this);
  window_->update();
}

void CPreviewPane::ClearPreview() {
  if (!window_) return;
  content_ = Content::Black;
  picture_ = QImage();
  window_->update();
}

void CPreviewPane::ShowPreviewImage(const CapturedImage& image) {
  const PixelRows rows = image.Rows();
  if (!window_ || rows.top == nullptr) return;
  const QRect client = window_->contentsRect();
  const PreviewGeometry at = FitIntoPane(client.width(), client.height(), rows.width, rows.height);
  if (at.IsEmpty()) return;
  // Scaled into a local first, so that a failed allocation leaves the content and picture as they
  // were.
  QImage picture = PickPixels(rows, at.width, at.height);
  if (picture.isNull()) return;
  content_ = Content::Picture;
  picture_ = std::move(picture);
  // Relative to the contents rectangle, whose corner Paint adds.
  pictureAt_ = QPoint(at.x, at.y);
  window_->update();
}

void CPreviewPane::ShowCountdown(int seconds) {
  if (!window_) return;
  content_ = Content::Countdown;
  seconds_ = seconds;
  picture_ = QImage();
  window_->update();
}

bool CPreviewPane::eventFilter(QObject* watched, QEvent* event) {
  // The widget's own painting (its frame) follows; it does not touch the client area.
  if (watched == window_ && event->type() == QEvent::Paint) Paint();
  return false;
}

void CPreviewPane::Paint() {
  QPainter painter(window_);
  const QRect client = window_->contentsRect();
  // Keeps the drawing off a frame around the contents.
  painter.setClipRect(client);
  painter.fillRect(client, Qt::black);
  switch (content_) {
    case Content::Black:
      break;
    case Content::Picture:
      painter.drawImage(client.topLeft() + pictureAt_, picture_);
      break;
    case Content::Countdown:
      PaintCountdown(painter, client);
      break;
  }
}

void CPreviewPane::PaintCountdown(QPainter& painter, const QRect& client) {
  // A client height of 240 leaves a cell of 180; at 60 or less there is no room and the pane stays
  // black.
  const int cell = client.height() - 2 * kCountdownMargin;
  if (cell <= 0) return;
  const QFont& font = CountdownFont(cell);
  const QFontMetrics metrics(font);
  const QString text = QString::number(seconds_);
  const int left = client.left() + client.width() / 2 - metrics.horizontalAdvance(text) / 2;
  painter.setFont(font);
  painter.setPen(Qt::white);
  // drawText takes the baseline, so the ascent is added to the top of the cell.
  painter.drawText(QPoint(left, client.top() + kCountdownMargin + metrics.ascent()), text);
}

const QFont& CPreviewPane::CountdownFont(int cellHeight) {
  if (cellHeight == countdownCell_) return countdownFont_;
  QFont font(QStringLiteral("IPAGothic"));
  font.setStyleHint(QFont::TypeWriter);  // another fixed-pitch face where this one is missing
  font.setFixedPitch(true);
  font.setWeight(QFont::Normal);
  font.setStyleStrategy(QFont::NoSubpixelAntialias);  // white and greys only, no colour fringes
  // Qt sizes a font by its em, while the cell (ascent and descent) is a little taller: take the
  // largest pixel size whose cell still fits.
  const auto cellAt = [&font](int pixels) {
    font.setPixelSize(pixels);
    return QFontMetrics(font).height();
  };
  // A first guess by proportion: if 180 pixels give a cell of 200, it is 180*180/200 = 162. The
  // loops below correct it by single pixels.
  int pixels = std::max(1, cellHeight * cellHeight / std::max(1, cellAt(cellHeight)));
  while (pixels > 1 && cellAt(pixels) > cellHeight)
    --pixels;
  // A face that does not scale (a bitmap substitute) stops growing: the bound ends the search.
  while (pixels < 2 * cellHeight && cellAt(pixels + 1) <= cellHeight)
    ++pixels;
  // cellAt leaves the font at the last size it tried, which may be one too large.
  font.setPixelSize(pixels);
  countdownFont_ = font;
  countdownCell_ = cellHeight;
  return countdownFont_;
}
