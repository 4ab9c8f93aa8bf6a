#include "core/capture/RequestedCapture.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "core/base/UsableCores.h"
#include "core/base/Waiter.h"
#include "core/capture/CaptureEngine.h"
#include "core/capture/ClipboardPixelSource.h"
#include "core/capture/DirectShot.h"
#include "core/capture/FrameHole.h"
#include "core/capture/ScreenDevice.h"
#include "core/capture/TextStamper.h"
#include "core/control/ImageWriter.h"
#include "core/image/CapturedImage.h"
#include "core/image/FileNaming.h"
#include "core/image/FolderTree.h"
#include "core/resources/StringTable.h"
#include "core/settings/SettingsLock.h"
#include "core/settings/SettingsStore.h"

namespace {

// The asked-for region stands where the window's frame would: the engine takes it as the hole.
class RegionHole final : public FrameHole {
 public:
  explicit RegionHole(PixelRect region) : region_(region) {}
  std::optional<PixelRect> HoleRect() const override { return region_; }

 private:
  PixelRect region_;
};

// Outside the window there is no clipboard picture to take and no text to stamp.
class NoClipboardPixels final : public ClipboardPixelSource {
 public:
  bool Take(ScreenPixels&) override { return false; }
  std::string TakeFailure() const override { return "no clipboard outside the window"; }
};

class NoTextStamper final : public TextStamper {
 public:
  void Stamp(DrawablePixels&, std::string_view) override {}
  int Rows(std::string_view) const override { return 0; }
};

// The window's message for a failure, with what failed and why.
void Fail(CaptureOutcome& outcome, int messageId, std::string what = {}, std::string why = {}) {
  outcome.message = StringTable::Text(messageId);
  outcome.what = std::move(what);
  outcome.why = std::move(why);
}

// The folder of path made where it is missing; false, and the failure noted, when it cannot be.
bool FolderMade(const std::string& path, CaptureOutcome& outcome) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return true;
  std::string folder = path.substr(0, slash);
  if (CreateDirectoryTree(folder) != 0) return true;
  const int cause = errno;
  Fail(outcome, StringTable::kFolderNotCreated, std::move(folder), std::strerror(cause));
  return false;
}

}  // namespace

RequestedCapture::RequestedCapture(ScreenDevice& screen, Waiter& waiter, std::string settingsPath)
    : screen_(screen), waiter_(waiter), settingsPath_(std::move(settingsPath)) {}

CaptureOutcome RequestedCapture::Run(const CaptureRequest& request) {
  if (request.delay.count() > 0) waiter_.Wait(request.delay);

  // Held from the reading of the counter to its save: captures at the same time take one number
  // each.
  const bool sequential = !request.output;
  std::optional<SettingsLock> lock;
  if (sequential) lock.emplace(settingsPath_);
  const CaptureSettings settings = LoadSettings(settingsPath_);
  SequentialNaming naming{settings.SeqStillFileDir, settings.CheckStillFileSubDir,
                          settings.SeqStillFilePrefix,
                          static_cast<uint32_t>(settings.SeqStillFileCount),
                          request.fileType.value_or(settings.SeqStillFileType)};
  CaptureOutcome outcome;
  Carry(request, settings, naming, outcome);
  // As in the window, the counter stays past every name it gave, whether or not its file was
  // written.
  if (sequential && naming.SeqStillFileCount != static_cast<uint32_t>(settings.SeqStillFileCount)) {
    std::string why;
    if (!SaveCounter(static_cast<int32_t>(naming.SeqStillFileCount), settingsPath_, &why)) {
      outcome.counterNotSaved = true;
      if (outcome.written) {
        outcome.what = settingsPath_;
        outcome.why = std::move(why);
      }
    }
  }
  return outcome;
}

void RequestedCapture::Carry(const CaptureRequest& request, const CaptureSettings& settings,
                             SequentialNaming& naming, CaptureOutcome& outcome) {
  const bool sequential = !request.output;
  FileImageWriter writer(LastChanged(settingsPath_));
  // The next sequential path, the counter advanced past it.
  const auto takeSequentialPath = [&] {
    SequentialStep step = NextSequentialPath(naming);
    naming.SeqStillFileCount = step.next;
    if (step.wrapped) {
      outcome.notices.push_back(StringTable::Text(StringTable::kCounterWrapped));
      writer.OnCounterWrapped();
    }
    return std::move(step.path);
  };

  std::string path;
  if (sequential) {
    if (settings.SeqStillFileDir.empty()) return Fail(outcome, StringTable::kNoCaptureFolder);
    path = takeSequentialPath();
  } else {
    path = *request.output;
  }
  if (!FolderMade(path, outcome)) return;

  RegionHole hole(request.region);
  NoClipboardPixels clipboard;
  NoTextStamper stamper;
  CaptureEngine engine(screen_, hole, clipboard, stamper);
  CaptureTarget target = CaptureTarget::Desktop;
  if (request.target == CaptureRequest::Target::ActiveWindow) target = CaptureTarget::Foreground;
  if (request.target == CaptureRequest::Target::Region) {
    if (Intersection(request.region, screen_.DesktopRect()).Empty())
      return Fail(outcome, StringTable::kNotCaptured, {}, "the region lies off the screen");
    target = CaptureTarget::Frame;
  }
  // An explicit format, else the name's, else the settings'.
  OutputFormat format = FormatForPath(path);
  if (request.fileType || format == OutputFormat::Refused)
    format = FormatOfFileType(naming.SeqStillFileType);
  const int quality = request.jpegQuality.value_or(settings.JpegQuality);
  const OutputName name = !sequential                          ? OutputName::Chosen
                          : settings.CheckStillFileSubDir == 0 ? OutputName::Generated
                                                               : OutputName::GeneratedWithFolder;

  // The screen's rows written as they lie where they can be, else the engine's picture.
  DirectShot direct(screen_, UsableCores());
  const DirectShot::Grabbed grabbed = direct.Grab(request, format, quality);
  if (grabbed == DirectShot::Grabbed::NoPicture)
    return Fail(outcome, StringTable::kNotCaptured, {}, direct.Failure());
  CapturedImage image;
  if (grabbed == DirectShot::Grabbed::Declined &&
      engine.CaptureToImage(image, target, request.pointer ? 1 : 0, "") == 0)
    return Fail(outcome, StringTable::kNotCaptured, {}, engine.CaptureFailure());
  const auto write = [&] {
    if (grabbed == DirectShot::Grabbed::Rows) return direct.Write(writer, path.c_str(), name);
    return WriteInFormat(writer, format, image, quality, path.c_str(), name);
  };
  int written = write();
  // A sequential name taken by a picture that is to be kept: the next number, once round at most.
  for (uint32_t skipped = 0; written == kNameTaken && skipped <= kMaxSequenceNumber; ++skipped) {
    path = takeSequentialPath();
    if (!FolderMade(path, outcome)) return;
    written = write();
  }
  if (written != 1) {
    std::string why =
        written == kNameTaken ? "every sequential name is taken" : writer.WriteFailure();
    return Fail(outcome, StringTable::kFileNotSaved, path, std::move(why));
  }
  outcome.written = true;
  outcome.message = std::move(path);
}
