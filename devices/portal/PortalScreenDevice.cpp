// The desktop's service grants the streams, the media server delivers them; between captures the
// latest frame of each monitor is kept, and a capture hands out the part it needs as it lies
// there, or copies it where it must.
#include "devices/portal/PortalScreenDevice.h"

#include <QRect>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "devices/portal/EventWait.h"
#include "devices/portal/PipeWireStreams.h"
#include "devices/portal/RestoreTokenFile.h"
#include "devices/portal/ScreenCastPortal.h"

namespace {

// A static screen gives its first frame at once; a stream that gives none by then gives none.
constexpr std::chrono::milliseconds kFirstFrameLimit(2000);
// A media server that runs answers within a few milliseconds, however busy its machine.
constexpr std::chrono::milliseconds kAnswerLimit(1000);
// A limit as the log says it.
std::string Seconds(std::chrono::milliseconds limit) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s";
}

// About a tenth of a second, at a look every few milliseconds.
constexpr int kLooksBetweenRedraws = 50;

// The screens' places as the window system gives them; none without a window system.
std::vector<QRect> ScreensOf(const PortalParts& parts) {
  std::vector<QRect> places;
  if (!parts.screens) return places;
  for (const PixelRect& screen : parts.screens())
    places.emplace_back(screen.x, screen.y, screen.width, screen.height);
  return places;
}

// Pairs each stream with a screen: the one of its size and place, else one of its size, else the
// next one not taken.
std::vector<QRect> PlacesOf(const std::vector<ScreenCastStream>& streams,
                            const std::vector<QRect>& screens) {
  std::vector<bool> taken(screens.size(), false);
  std::vector<QRect> places;
  const auto take = [&](auto fits) -> std::optional<QRect> {
    for (size_t i = 0; i < screens.size(); ++i)
      if (!taken[i] && fits(screens[i])) {
        taken[i] = true;
        return screens[i];
      }
    return std::nullopt;
  };
  for (const ScreenCastStream& stream : streams) {
    std::optional<QRect> place;
    if (stream.size && stream.position)
      place = take([&](const QRect& s) { return s == QRect(*stream.position, *stream.size); });
    if (!place && stream.size)
      place = take([&](const QRect& s) { return s.size() == *stream.size; });
    if (!place) place = take([](const QRect&) { return true; });
    places.push_back(place.value_or(QRect()));
  }
  return places;
}

// The streams' places as they tell them, where no window system says: a stream that tells no
// size takes its frame's, one that tells no place goes to the right of those before.
std::vector<QRect> StreamPlaces(const std::vector<ScreenCastStream>& streams,
                                const FrameStreams& frames) {
  std::vector<QRect> places;
  int right = 0;
  for (size_t i = 0; i < streams.size(); ++i) {
    QSize size = streams[i].size.value_or(QSize());
    const std::optional<std::pair<int, int>> latest = frames.LatestSize(i);
    if (!streams[i].size && latest) size = QSize(latest->first, latest->second);
    const QRect place(streams[i].position.value_or(QPoint(right, 0)), size);
    if (!place.isEmpty()) right = std::max(right, place.x() + place.width());
    places.push_back(place);
  }
  return places;
}

// A logical length in the pixels of something scale times as fine, rounded the same way at
// every edge so that neighbouring parts meet.
int InPixels(int logical, double scale) {
  return static_cast<int>(std::lround(logical * scale));
}

// Where a monitor's part of a grabbed rectangle lies in its stream's frame, and in the picture.
struct Parts {
  PixelRect from, to;
};

Parts PartsOf(const StreamFrame& frame, const QRect& place, const QRect& rect, double scale) {
  const QRect shown = rect.intersected(place);
  // Each way by its own ratio, so that the monitor's far edges are the frame's.
  const double fineX = static_cast<double>(frame.width) / place.width();
  const double fineY = static_cast<double>(frame.height) / place.height();
  const QPoint in = shown.topLeft() - place.topLeft();
  const QPoint at = shown.topLeft() - rect.topLeft();
  return {{InPixels(in.x(), fineX), InPixels(in.y(), fineY),
           InPixels(in.x() + shown.width(), fineX) - InPixels(in.x(), fineX),
           InPixels(in.y() + shown.height(), fineY) - InPixels(in.y(), fineY)},
          {InPixels(at.x(), scale), InPixels(at.y(), scale),
           InPixels(at.x() + shown.width(), scale) - InPixels(at.x(), scale),
           InPixels(at.y() + shown.height(), scale) - InPixels(at.y(), scale)}};
}

// Points pixels into the frame itself where rect, within place, is a part of the frame as it
// lies: pixel for pixel, in the writers' order of bytes, the fourth byte no colour. False, with
// pixels untouched, where it is not.
bool Lend(const StreamFrame& frame, const QRect& place, const QRect& rect, double scale,
          ScreenPixels& pixels) {
  const Parts parts = PartsOf(frame, place, rect, scale);
  const bool inOrder = frame.layout == StreamLayout::BGRx || frame.layout == StreamLayout::BGRA;
  if (!inOrder || frame.rows == nullptr || frame.bytesPerLine % 4 != 0 ||
      parts.from.width != pixels.width || parts.from.height != pixels.height ||
      parts.to != PixelRect(0, 0, pixels.width, pixels.height) || parts.from.x < 0 ||
      parts.from.y < 0 || parts.from.Right() > frame.width || parts.from.Bottom() > frame.height)
    return false;
  // Only read, as a grab's rows are: the stream's buffer is mapped for reading alone.
  pixels.rows = frame.rows + static_cast<size_t>(parts.from.y) * frame.bytesPerLine +
                static_cast<size_t>(parts.from.x) * 4;
  pixels.bytesPerLine = frame.bytesPerLine;
  return true;
}

class PortalScreenDevice final : public ScreenDevice {
 public:
  explicit PortalScreenDevice(PortalParts parts) : parts_(std::move(parts)) {}
  ~PortalScreenDevice() override {
    streams_.reset();  // the streams end before the session that granted them
  }

  // The desktop does not say which window has the focus, only the program's own are known.
  TargetSet SupportedTargets() const override {
    return {CaptureTarget::Frame, CaptureTarget::Desktop};
  }

  int Depth() const override { return 24; }

  PixelRect DesktopRect() const override {
    QRect desktop;
    for (const QRect& place : parts_.screens ? ScreensOf(parts_) : places_)
      desktop |= place;
    return {desktop.x(), desktop.y(), desktop.width(), desktop.height()};
  }

  // Without a window system the desktop is known only once the streams have told their places.
  bool GrabDesktop(PixelRect& rect, ScreenPixels& pixels) override {
    if (!parts_.screens && !Ready()) return false;
    rect = DesktopRect();
    return Grab(rect, pixels);
  }

  std::optional<PixelRect> ActiveWindowRect() override { return std::nullopt; }

  bool Grab(const PixelRect& pixelRect, ScreenPixels& pixels) override {
    const QRect rect(pixelRect.x, pixelRect.y, pixelRect.width, pixelRect.height);
    if (rect.isEmpty()) return Failed("an empty rectangle");
    if (!Ready()) return false;
    // The picture takes the fineness of the monitor that shows most of it.
    double scale = 0;
    int most = -1;
    for (size_t i = 0; i < places_.size(); ++i) {
      const QRect shown = rect.intersected(places_[i]);
      const int area = shown.isEmpty() ? 0 : shown.width() * shown.height();
      const std::optional<std::pair<int, int>> size = streams_->LatestSize(i);
      if (size && area > most && !places_[i].isEmpty()) {
        most = area;
        scale = static_cast<double>(size->first) / places_[i].width();
      }
    }
    if (scale <= 0) return Failed("no shared monitor shows the rectangle");
    const int width = InPixels(rect.width(), scale), height = InPixels(rect.height(), scale);
    if (width <= 0 || height <= 0) return Failed("an empty rectangle");
    // The frames of the monitors that show rect are held until the next grab; the others go
    // back to their streams.
    std::vector<size_t> shownBy;
    std::vector<StreamFrame> frames;
    for (size_t i = 0; i < places_.size(); ++i) {
      if (rect.intersected(places_[i]).isEmpty()) {
        streams_->Release(i);
        continue;
      }
      const std::optional<StreamFrame> frame = streams_->HoldLatest(i);
      if (!frame) return Failed("the stream's frame could not be read");
      shownBy.push_back(i);
      frames.push_back(*frame);
    }
    pixels.width = width;
    pixels.height = height;
    pixels.depth = 24;
    pixels.bitsPerPixel = 32;
    pixels.masks = kMasks888;
    if (shownBy.size() == 1 && places_[shownBy[0]].contains(rect) &&
        Lend(frames[0], places_[shownBy[0]], rect, scale, pixels)) {
      last_ = LastGrab{pixelRect, shownBy};
      return true;
    }
    // A copy, where the rows cannot be handed out as they lie: rect crosses monitors or leaves
    // them, is scaled to another monitor's fineness, or the frame's bytes are in another order.
    // Parts of rect on no monitor stay black; a rect within one monitor is written over whole.
    const size_t size = static_cast<size_t>(width) * height * 4;
    if (std::any_of(places_.begin(), places_.end(),
                    [&](const QRect& place) { return place.contains(rect); }))
      picture_.resize(size);
    else
      picture_.assign(size, 0);
    for (size_t k = 0; k < shownBy.size(); ++k) {
      const Parts parts = PartsOf(frames[k], places_[shownBy[k]], rect, scale);
      CopyStreamRect(frames[k], parts.from, picture_.data(), width, height, width * 4, parts.to);
    }
    pixels.bytesPerLine = width * 4;
    pixels.rows = picture_.data();
    last_ = LastGrab{pixelRect, shownBy};
    return true;
  }

  // Nothing has come from the streams that showed the last grab's rectangle since, and a grab
  // now would read the very frames that one read.
  bool UnchangedSinceLastGrab(const PixelRect& rect) override {
    if (!last_ || !(last_->rect == rect) || !streams_ || opening_ || openCursor_ != cursorShown_ ||
        streams_->Failed() || parts_.grants->Ended())
      return false;
    const auto stillLatest = [&] {
      return std::all_of(last_->streams.begin(), last_->streams.end(),
                         [&](size_t i) { return streams_->HeldIsLatest(i); });
    };
    // A stopped media server sends no frames either: only its answer tells it from a still
    // screen. What came before the answer has been heard of once it is in.
    return stillLatest() && Answers() && stillLatest();
  }

  PixelPoint PointerPosition() override { return parts_.pointer ? parts_.pointer() : PixelPoint{}; }
  // The desktop draws the pointer into the stream itself, where it is wanted.
  const CursorPicture& Arrow() override { return noArrow_; }
  bool EmbedsCursor(bool shown) override {
    cursorShown_ = shown;
    return true;
  }
  bool ShowsShapesOpaque() const override { return true; }
  std::string GrabFailure() const override { return failure_; }

 private:
  bool Failed(std::string why) {
    failure_ = std::move(why);
    last_.reset();
    return false;
  }

  // The streams open and each with a frame; opened, or opened again after they ended or the
  // pointer's showing changed, as needed.
  bool Ready() {
    // A capture from within the wait for the desktop's answer.
    if (opening_) return Failed("the desktop's answer to the last capture is still awaited");
    if (streams_ && (streams_->Failed() || parts_.grants->Ended())) {
      // The stream ended under us: this capture fails at once, without waiting on a desktop
      // that may be going away; the next one asks again.
      Drop();
      return Failed("the screen-sharing session ended");
    }
    const bool opened = !streams_ || openCursor_ != cursorShown_;
    if (opened) {
      Drop();
      opening_ = true;
      Open();
      opening_ = false;
    }
    if (!streams_) return Failed(parts_.grants->OpenFailure());
    // Some desktops send a new session nothing until the screen changes, once the screen has
    // been sent to another session: the program's own windows drawn again are such a change.
    int looks = 0;
    parts_.wait(
        [&] {
          if (streams_->HaveFrames() || streams_->Failed()) return true;
          if (looks++ % kLooksBetweenRedraws == 0 && parts_.redraw) parts_.redraw();
          return false;
        },
        kFirstFrameLimit);
    if (streams_->Failed()) return Failed("the media server ended the stream");
    if (!streams_->HaveFrames()) return Failed("no frame came within " + Seconds(kFirstFrameLimit));
    if (opened && !parts_.screens) places_ = StreamPlaces(hints_, *streams_);
    // Frames held from before this capture may be from before the media server stopped. One that
    // does not answer is dropped as a stream that ended: the next capture asks again, and takes
    // only frames sent since.
    if (!opened && !Answers()) {
      Drop();
      return Failed("the media server did not answer within " + Seconds(kAnswerLimit));
    }
    return true;
  }

  bool Answers() {
    if (!streams_->AskForAnswer()) return false;
    parts_.wait([&] { return streams_->Answered() || streams_->Failed(); }, kAnswerLimit);
    return streams_->Answered() && !streams_->Failed();
  }

  // The streams end before the session that granted them.
  void Drop() {
    last_.reset();
    streams_.reset();
    parts_.grants->Close();
  }

  void Open() {
    std::string token = parts_.tokens.Load();
    std::optional<ScreenCastGrant> grant = parts_.grants->Open(cursorShown_, token);
    if (!grant) return;
    // Some desktops hand out a token good for one restore only: the latest one is kept.
    parts_.tokens.Save(token);
    hints_ = grant->streams;
    places_ = PlacesOf(grant->streams, ScreensOf(parts_));
    std::vector<uint32_t> nodes;
    for (const ScreenCastStream& stream : grant->streams)
      nodes.push_back(stream.node);
    streams_ = parts_.openStreams(std::move(grant->remote), nodes);
    openCursor_ = cursorShown_;
  }

  PortalParts parts_;
  std::unique_ptr<FrameStreams> streams_;
  // Where each stream's monitor lies on the desktop, in the window system's (logical) pixels, or
  // as the streams tell it without a window system.
  std::vector<QRect> places_;
  std::vector<ScreenCastStream> hints_;  // of the streams open
  // Where rows are copied, when a grab cannot hand out the frame as it lies.
  std::vector<uint8_t> picture_;
  // The last grab that succeeded: its rectangle and the streams whose frames it holds.
  struct LastGrab {
    PixelRect rect;
    std::vector<size_t> streams;
  };
  std::optional<LastGrab> last_;
  CursorPicture noArrow_;
  bool cursorShown_ = false;
  bool openCursor_ = false;
  bool opening_ = false;
  std::string failure_;  // of the last grab that failed
};

}  // namespace

std::unique_ptr<ScreenDevice> CreatePortalScreenDevice(PortalParts parts) {
  return std::make_unique<PortalScreenDevice>(std::move(parts));
}

std::unique_ptr<ScreenDevice> CreatePortalScreenDevice(PortalWindowSystem windowSystem) {
  return CreatePortalScreenDevice({
      std::make_unique<ScreenCastPortal>(QDBusConnection::sessionBus(), WaitWithEvents),
      [](UniqueFd remote, const std::vector<uint32_t>& nodes) -> std::unique_ptr<FrameStreams> {
        return std::make_unique<PipeWireStreams>(std::move(remote), nodes);
      },
      std::move(windowSystem.screens),
      std::move(windowSystem.pointer),
      WaitWithEvents,
      std::move(windowSystem.redraw),
      RestoreTokenFile(std::getenv("XDG_STATE_HOME"), std::getenv("HOME")),
  });
}
