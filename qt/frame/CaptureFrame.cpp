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

#include "qt/frame/FrameDesktop.h"
#include "core/resources/StringTable.h"
#include "qt/widgets/QtText.h"

namespace {

// Where an edge at a logical offset from the window's corner lies in device pixels. Qt scales the
// window's shape rectangle by rectangle and rounds each edge so; the hole is the gap between
// those edges, which keeps its size and place exact under a fractional scale factor too.
int DeviceEdge(int logical, qreal ratio) {
  return qRound(logical * ratio);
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
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  // The status bar's first part: a sunken panel whose text a screen reader reads too. Presses on
  // it are the frame's.
  label_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label_->setLineWidth(1);
  label_->setIndent(2);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label_->setAutoFillBackground(true);
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  QFont labelFont = font();
  labelFont.setPixelSize(std::max(1, kCaption - 6));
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
    const QRect from = asked_.value_or(*deviceRect_);
    const QSize least = DeviceMinimum();
    const QRect to(from.x() + dx, from.y() + dy, std::max(from.width() + dw, least.width()),
                   std::max(from.height() + dh, least.height()));
    asked_ = to;
    desktop_->PlaceWindow(*windowHandle(), to);
    return 1;
  }
  const QRect from = asked_.value_or(geometry());
  const QRect to(from.x() + dx, from.y() + dy, std::max(from.width() + dw, minimumWidth()),
                 std::max(from.height() + dh, minimumHeight()));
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

QMargins CaptureFrame::DeviceMargins() const {
  const qreal ratio = devicePixelRatioF();
  return {DeviceEdge(kFrameX, ratio), DeviceEdge(kFrameY + kCaption, ratio),
          DeviceEdge(kFrameX, ratio), DeviceEdge(kFrameY + kBandHeight, ratio)};
}

QSize CaptureFrame::DeviceMinimum() const {
  const qreal ratio = devicePixelRatioF();
  return {DeviceEdge(kMinimumWidth, ratio), DeviceEdge(kMinimumHeight, ratio)};
}

QSize CaptureFrame::FirstDeviceSize() const {
  const qreal ratio = devicePixelRatioF();
  const QMargins margins = DeviceMargins();
  return {DeviceEdge(kFirstHoleWidth, ratio) + margins.left() + margins.right(),
          DeviceEdge(kFirstHoleHeight, ratio) + margins.top() + margins.bottom()};
}

QRect CaptureFrame::CaptionRect() const {
  return QRect(kFrameX, kFrameY, width() - 2 * kFrameX, kCaption);
}

QRect CaptureFrame::ClientRect() const {
  return QRect(kFrameX, kFrameY + kCaption, width() - 2 * kFrameX,
               height() - 2 * kFrameY - kCaption);
}

QRect CaptureFrame::HoleRect() const {
  // The top of the client area; its height goes below zero when the band does not fit.
  const QRect client = ClientRect();
  return QRect(client.topLeft(), QSize(client.width(), client.height() - kBandHeight));
}

QRect CaptureFrame::BandRect() const {
  const QRect client = ClientRect();
  return QRect(client.left(), client.bottom() + 1 - kBandHeight, client.width(), kBandHeight)
      .intersected(client);
}

bool CaptureFrame::LabelInCaption() const {
  return BandRect().height() < kBandHeight;
}

QRect CaptureFrame::LabelRect() const {
  if (LabelInCaption()) {
    const QRect caption = CaptionRect();
    return QRect(caption.right() + 1 - (kLabelPartWidth - 2), caption.top() + 1,
                 kLabelPartWidth - 2, caption.height() - 2);
  }
  const QRect band = BandRect();
  return QRect(band.left(), band.top() + 2, kLabelPartWidth - 2, band.height() - 2);
}

QRect CaptureFrame::GripRect() const {
  const QRect band = BandRect();
  return QRect(band.right() + 1 - kBandHeight, band.top(), kBandHeight, band.height())
      .intersected(band);
}

void CaptureFrame::UpdateFrameRegion() {
  if (deviceRect_ && windowHandle()) {
    const QRect hole = QRect(QPoint(0, 0), deviceRect_->size()).marginsRemoved(DeviceMargins());
    captureWidth_ = hole.width();
    captureHeight_ = hole.height();
    // The shape is the desktop's to cut, in device pixels; Qt's own, in its pixels, goes.
    clearMask();
    desktop_->CutHole(*windowHandle(), deviceRect_->size(), hole.isValid() ? hole : QRect());
  } else {
    const qreal ratio = devicePixelRatioF();
    const QRect hole = HoleRect();
    captureWidth_ = DeviceEdge(hole.left() + hole.width(), ratio) - DeviceEdge(hole.left(), ratio);
    captureHeight_ = DeviceEdge(hole.top() + hole.height(), ratio) - DeviceEdge(hole.top(), ratio);
    // A hole with no height (the window is lower than its decorations) cuts nothing out.
    setMask(QRegion(rect()) - QRegion(hole.isValid() ? hole : QRect()));
  }
  sizeLabel_ = QStringLiteral("%1x%2").arg(captureWidth_).arg(captureHeight_);
  label_->setText(sizeLabel_);
  label_->setGeometry(LabelRect());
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
  return origin + QPoint(DeviceEdge(offset.x(), ratio), DeviceEdge(offset.y(), ratio));
}

QPoint CaptureFrame::HoleOrigin() const {
  if (deviceRect_) {
    const QMargins margins = DeviceMargins();
    return deviceRect_->topLeft() + QPoint(margins.left(), margins.top());
  }
  const qreal ratio = devicePixelRatioF();
  const QPoint hole = HoleRect().topLeft();
  return ToDevice(pos()) + QPoint(DeviceEdge(hole.x(), ratio), DeviceEdge(hole.y(), ratio));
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

  if (holeTransparent_ && HoleRect().isValid()) {
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillRect(HoleRect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }

  const QRect caption = CaptionRect();
  painter.fillRect(caption, colours.highlight());
  QFont captionFont = font();
  captionFont.setBold(true);
  captionFont.setPixelSize(std::max(1, kCaption - 6));
  painter.setFont(captionFont);
  painter.setPen(colours.color(QPalette::HighlightedText));
  QRect titleRect = caption.adjusted(4, 0, -4, 0);
  if (LabelInCaption()) titleRect.setRight(LabelRect().left() - 4);
  painter.drawText(
      titleRect, Qt::AlignLeft | Qt::AlignVCenter,
      painter.fontMetrics().elidedText(windowTitle(), Qt::ElideRight, titleRect.width()));

  const QRect band = BandRect();
  if (band.isEmpty()) return;
  const QRect grip = GripRect();
  const QRect labelPart(band.left(), band.top() + 2, kLabelPartWidth - 2, band.height() - 2);
  const QRect restPart(labelPart.right() + 3, labelPart.top(), grip.left() - labelPart.right() - 3,
                       labelPart.height());
  qDrawShadePanel(&painter, labelPart, colours, true, 1);
  if (restPart.width() > 0) qDrawShadePanel(&painter, restPart, colours, true, 1);

  QStyleOptionSizeGrip gripOption;
  gripOption.initFrom(this);
  gripOption.rect = grip;
  gripOption.corner = Qt::BottomRightCorner;
  style()->drawControl(QStyle::CE_SizeGrip, &gripOption, &painter, this);
}

CaptureFrame::Drag CaptureFrame::DragAt(QPoint p) const {
  Drag drag;
  if (!rect().contains(p)) return drag;
  // Near a corner, the border sizes both ways, as along a caption's height of either edge.
  const bool left = p.x() < kFrameX;
  const bool right = p.x() >= width() - kFrameX;
  const bool top = p.y() < kFrameY;
  const bool bottom = p.y() >= height() - kFrameY;
  if (left || right || top || bottom) {
    if (left || (p.x() < kCaption && (top || bottom))) drag.edges |= Qt::LeftEdge;
    if (right || (p.x() >= width() - kCaption && (top || bottom))) drag.edges |= Qt::RightEdge;
    if (top || (p.y() < kCaption && (left || right))) drag.edges |= Qt::TopEdge;
    if (bottom || (p.y() >= height() - kCaption && (left || right))) drag.edges |= Qt::BottomEdge;
  } else if (GripRect().contains(p)) {
    drag.edges = Qt::RightEdge | Qt::BottomEdge;
  } else if (CaptionRect().contains(p)) {
    drag.move = true;
  }
  return drag;
}

void CaptureFrame::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const Drag drag = DragAt(event->position().toPoint());
  if (!drag.any()) return;
  ForgetAskedGeometry();
  firstSizing_ = false;
  // Started on the press, the window manager's drag follows the pointer from exactly there.
  QWindow* window = windowHandle();
  handedOver_ =
      window && (drag.move ? window->startSystemMove() : window->startSystemResize(drag.edges));
  if (handedOver_) return;
  drag_ = drag;
  dragStart_ = event->globalPosition();
  dragStartGeometry_ = geometry();
}

void CaptureFrame::mouseMoveEvent(QMouseEvent* event) {
  if (!drag_.any()) {
    const Qt::Edges edges = DragAt(event->position().toPoint()).edges;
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
  // The edge opposite the one dragged stays put, also where the minimum size stops the drag.
  QRect g = from;
  if (drag_.edges & Qt::LeftEdge)
    g.setLeft(std::min(from.left() + delta.x(), from.right() + 1 - minimumWidth()));
  if (drag_.edges & Qt::RightEdge)
    g.setRight(std::max(from.right() + delta.x(), from.left() - 1 + minimumWidth()));
  if (drag_.edges & Qt::TopEdge)
    g.setTop(std::min(from.top() + delta.y(), from.bottom() + 1 - minimumHeight()));
  if (drag_.edges & Qt::BottomEdge)
    g.setBottom(std::max(from.bottom() + delta.y(), from.top() - 1 + minimumHeight()));
  setGeometry(g);
}

void CaptureFrame::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // A release that comes here came before the window manager took the pointer: a quick click.
  // Its drag, begun all the same, would follow the pointer until the next click.
  if (handedOver_ && desktop_ && windowHandle()) desktop_->CancelDrag(*windowHandle());
  handedOver_ = false;
  drag_ = Drag();
}
