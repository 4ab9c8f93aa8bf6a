#include "qt/frame/CaptureFrame.h"

#include <qdrawutil.h>
#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionSizeGrip>
#include <QWindow>
#include <algorithm>

#include "core/resources/StringTable.h"
#include "qt/frame/FrameDesktop.h"
#include "qt/widgets/QtGeometry.h"
#include "qt/widgets/QtText.h"

namespace {

using QtGeometry::ToPixelRect;
using QtGeometry::ToQRect;
using QtGeometry::ToQSize;

Qt::Edges EdgesOf(const FrameLayout::Drag& drag) {
  Qt::Edges edges;
  if (drag.left) edges |= Qt::LeftEdge;
  if (drag.top) edges |= Qt::TopEdge;
  if (drag.right) edges |= Qt::RightEdge;
  if (drag.bottom) edges |= Qt::BottomEdge;
  return edges;
}

}  // namespace

CaptureFrame::CaptureFrame(FrameDesktop* desktop)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      label_(new QLabel(this)),
      desktop_(desktop) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setWindowTitle(QtText::Caption(StringTable::kFrameTitle));
  setMouseTracking(true);  // for the sizing cursors over the border
  setMinimumSize(FrameLayout::kMinimumWidth, FrameLayout::kMinimumHeight);
  // The status bar's first part: a sunken panel whose text a screen reader reads too. Presses on
  // it are the frame's.
  label_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label_->setLineWidth(1);
  label_->setIndent(2);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label_->setAutoFillBackground(true);
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  QFont labelFont = font();
  labelFont.setPixelSize(std::max(1, FrameLayout::kCaption - 6));
  label_->setFont(labelFont);
  resize(FirstSize());
}

CaptureFrame::~CaptureFrame() = default;

int CaptureFrame::ShowFrame() {
  show();
  // Qt may take the window's position while a window manager is still placing it, and a window
  // manager that grants the position asked for need not say so. A restacking request, which
  // comes to the window manager after the mapping, is answered with where the window really is.
  raise();
  return 1;
}

int CaptureFrame::HideFrame() {
  // Pin the position that the window manager chose, or the next showing lets it choose again.
  // QWidget::move() overlooks a position equal to the present one; QWindow takes it as chosen.
  if (QWindow* window = windowHandle()) window->setPosition(pos());
  hide();
  return 1;
}

int CaptureFrame::NudgeFrame(int dx, int dy, int dw, int dh) {
  // Presses in quick succession come before the window manager has granted the last one, and
  // what it reports meanwhile is where the window was: each step goes on from the last asked,
  // until the window system reports the window there.
  firstSizing_ = false;
  if (deviceRect_ && windowHandle()) {
    const QRect to =
        ToQRect(FrameLayout::Nudged(ToPixelRect(asked_.value_or(*deviceRect_)), dx, dy, dw, dh,
                                    FrameLayout::DeviceMinimum(devicePixelRatioF())));
    asked_ = to;
    desktop_->PlaceWindow(*windowHandle(), to);
    return 1;
  }
  const QRect to = ToQRect(FrameLayout::Nudged(ToPixelRect(asked_.value_or(geometry())), dx, dy, dw,
                                               dh, {minimumWidth(), minimumHeight()}));
  asked_ = to;
  setGeometry(to);
  return 1;
}

void CaptureFrame::ForgetAskedGeometry() {
  asked_.reset();
}

void CaptureFrame::OnDeviceRect(QRect rect) {
  // A window manager may size the window anew from Qt's hints, which are Qt's own pixels scaled
  // back, when it maps it: the first size is then asked for once more.
  if (firstSizing_ && isVisible() && rect.size() != FirstDeviceSize() && windowHandle()) {
    firstSizing_ = false;
    asked_ = QRect(rect.topLeft(), FirstDeviceSize());
    desktop_->PlaceWindow(*windowHandle(), *asked_);
  }
  const bool resized = !deviceRect_ || deviceRect_->size() != rect.size();
  deviceRect_ = rect;
  if (asked_ == rect) ForgetAskedGeometry();
  if (resized) UpdateFrameRegion();
}

QSize CaptureFrame::FirstDeviceSize() const {
  return ToQSize(FrameLayout::FirstDeviceSize(devicePixelRatioF()));
}

void CaptureFrame::UpdateFrameRegion() {
  const qreal ratio = devicePixelRatioF();
  const FrameLayout layout = Layout();
  if (deviceRect_ && windowHandle()) {
    const QRect hole =
        ToQRect(FrameLayout::DeviceHole({deviceRect_->width(), deviceRect_->height()}, ratio));
    captureWidth_ = hole.width();
    captureHeight_ = hole.height();
    // The shape is the desktop's to cut, in device pixels; Qt's own, in its pixels, goes.
    clearMask();
    desktop_->CutHole(*windowHandle(), deviceRect_->size(), hole.isValid() ? hole : QRect());
  } else {
    const QRect hole = ToQRect(layout.Hole());
    const PixelSize capture = layout.CaptureSize(ratio);
    captureWidth_ = capture.width;
    captureHeight_ = capture.height;
    // A hole with no height (the window is lower than its decorations) cuts nothing out.
    setMask(QRegion(rect()) - QRegion(hole.isValid() ? hole : QRect()));
  }
  sizeLabel_ = QStringLiteral("%1x%2").arg(captureWidth_).arg(captureHeight_);
  label_->setText(sizeLabel_);
  label_->setGeometry(ToQRect(layout.Label()));
  update();
}

void CaptureFrame::MakeHoleTransparent() {
  holeTransparent_ = true;
  setAttribute(Qt::WA_TranslucentBackground);
  update();
}

QPoint CaptureFrame::ToDevice(QPoint global) const {
  // Qt keeps each screen's top-left corner in device pixels and scales from there.
  const QScreen* where = screen();
  const QPoint origin = where ? where->geometry().topLeft() : QPoint();
  const qreal ratio = devicePixelRatioF();
  const QPoint offset = global - origin;
  return origin + QPoint(FrameLayout::DeviceEdge(offset.x(), ratio),
                         FrameLayout::DeviceEdge(offset.y(), ratio));
}

QPoint CaptureFrame::HoleOrigin() const {
  // The hole's corner lies as far in from the window's as the frame's device margins.
  const FrameLayout::Margins margins = FrameLayout::DeviceMargins(devicePixelRatioF());
  const QPoint offset(margins.left, margins.top);
  return (deviceRect_ ? deviceRect_->topLeft() : ToDevice(pos())) + offset;
}

void CaptureFrame::SnapToDevicePixels() {
  // Under a scale factor a window manager may put the window on a device pixel that no logical
  // position names; the hole's place would then be off by a fraction of a pixel. Asking for the
  // logical position again puts the window where its logical position says.
  if (deviceRect_ || devicePixelRatioF() == 1.0 || !isVisible() || !windowHandle()) return;
  windowHandle()->setFramePosition(pos());
}

void CaptureFrame::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The window exists and is not mapped yet.
  if (desktop_ && windowHandle()) {
    QWindow& window = *windowHandle();
    desktop_->KeepOffTaskbars(window);
    if (!watch_) {
      watch_ = desktop_->WatchWindow(window, [this](QRect rect) { OnDeviceRect(rect); });
      deviceRect_ = watch_ ? desktop_->WindowRect(window) : std::nullopt;
      // The first showing's hole, sized from device pixels; before the mapping, the size is the
      // window's own to set.
      if (deviceRect_ && size() == FirstSize()) {
        deviceRect_->setSize(FirstDeviceSize());
        desktop_->PlaceWindow(window, *deviceRect_);
        firstSizing_ = true;
      }
      UpdateFrameRegion();
    }
  }
  // A screen with another scale factor gives the same hole another size in device pixels.
  connect(windowHandle(), &QWindow::screenChanged, this, &CaptureFrame::UpdateFrameRegion,
          Qt::UniqueConnection);
}

void CaptureFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!deviceRect_ && event->spontaneous() && asked_ == geometry()) ForgetAskedGeometry();
  UpdateFrameRegion();
}

void CaptureFrame::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (!deviceRect_ && event->spontaneous() && asked_ == geometry()) ForgetAskedGeometry();
  SnapToDevicePixels();
}

void CaptureFrame::closeEvent(QCloseEvent* event) {
  // The desktop's close (a taskbar's, a window menu's) would leave the source without its frame:
  // the frame goes only when another source is chosen.
  if (event->spontaneous()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void CaptureFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPalette& colours = palette();

  // Border: the window colour between a light inner and a dark outer line.
  painter.fillRect(rect(), colours.window());
  qDrawWinPanel(&painter, rect(), colours, false);

  const FrameLayout layout = Layout();
  const QRect hole = ToQRect(layout.Hole());
  if (holeTransparent_ && hole.isValid()) {
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillRect(hole, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }

  const QRect caption = ToQRect(layout.Caption());
  painter.fillRect(caption, colours.highlight());
  QFont captionFont = font();
  captionFont.setBold(true);
  captionFont.setPixelSize(std::max(1, FrameLayout::kCaption - 6));
  painter.setFont(captionFont);
  painter.setPen(colours.color(QPalette::HighlightedText));
  const QRect titleRect = ToQRect(layout.Title());
  painter.drawText(
      titleRect, Qt::AlignLeft | Qt::AlignVCenter,
      painter.fontMetrics().elidedText(windowTitle(), Qt::ElideRight, titleRect.width()));

  if (layout.Band().Empty()) return;
  const QRect grip = ToQRect(layout.Grip());
  const QRect labelPart = ToQRect(layout.LabelPart());
  const QRect restPart = ToQRect(layout.RestPart());
  qDrawShadePanel(&painter, labelPart, colours, true, 1);
  if (restPart.width() > 0) qDrawShadePanel(&painter, restPart, colours, true, 1);

  QStyleOptionSizeGrip gripOption;
  gripOption.initFrom(this);
  gripOption.rect = grip;
  gripOption.corner = Qt::BottomRightCorner;
  style()->drawControl(QStyle::CE_SizeGrip, &gripOption, &painter, this);
}

void CaptureFrame::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  const FrameLayout::Drag drag = Layout().DragAt({at.x(), at.y()});
  if (!drag.Any()) return;
  ForgetAskedGeometry();
  firstSizing_ = false;
  // Started on the press, the window manager's drag follows the pointer from exactly there.
  QWindow* window = windowHandle();
  handedOver_ =
      window && (drag.move ? window->startSystemMove() : window->startSystemResize(EdgesOf(drag)));
  if (handedOver_) return;
  drag_ = drag;
  dragStart_ = event->globalPosition();
  dragStartGeometry_ = geometry();
}

void CaptureFrame::mouseMoveEvent(QMouseEvent* event) {
  if (!drag_.Any()) {
    const QPoint at = event->position().toPoint();
    const Qt::Edges edges = EdgesOf(Layout().DragAt({at.x(), at.y()}));
    const bool diagonal =
        edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge);
    const bool antiDiagonal =
        edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge);
    if (diagonal)
      setCursor(Qt::SizeFDiagCursor);
    else if (antiDiagonal)
      setCursor(Qt::SizeBDiagCursor);
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
      setCursor(Qt::SizeHorCursor);
    else if (edges & (Qt::TopEdge | Qt::BottomEdge))
      setCursor(Qt::SizeVerCursor);
    else
      unsetCursor();
    return;
  }
  const QPoint delta = (event->globalPosition() - dragStart_).toPoint();
  const QRect from = dragStartGeometry_;
  if (drag_.move) {
    move(from.topLeft() + delta);
    return;
  }
  setGeometry(ToQRect(FrameLayout::Resized(ToPixelRect(from), drag_, {delta.x(), delta.y()},
                                           {minimumWidth(), minimumHeight()})));
}

void CaptureFrame::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // A release that comes here came before the window manager took the pointer: a quick click.
  // Its drag, begun all the same, would follow the pointer until the next click.
  if (handedOver_ && desktop_ && windowHandle()) desktop_->CancelDrag(*windowHandle());
  handedOver_ = false;
  drag_ = FrameLayout::Drag();
}
