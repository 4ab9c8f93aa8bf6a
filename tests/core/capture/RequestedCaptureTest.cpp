/*
 * Drives RequestedCapture end to end with a fake screen and waiter but a real settings file in a
 * temporary folder, then compares the outcome, the picture's leading bytes and the settings file's
 * content. The larger part is one parameterised test over a table: the settings file is written,
 * arrange shapes the screen or folder, ask fills the request, and Run is called once. Paths carry
 * "@" until the folder exists, and Placed fills it in. Two further tests leave the table: one sets
 * twenty threads on one settings file, the other looks at the folder's lock from inside the grab.
 */
#include "core/capture/RequestedCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/base/Waiter.h"
#include "core/capture/ScreenDevice.h"
#include "core/resources/StringTable.h"
#include "support/SettingsLockProbe.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using Target = CaptureRequest::Target;

// A screen of 64 x 32 pixels at 24 bits, grey all over; it notes each rectangle it is asked for.
class StandInScreen final : public ScreenDevice {
 public:
  TargetSet SupportedTargets() const override {
    return {CaptureTarget::Frame, CaptureTarget::Desktop, CaptureTarget::Foreground};
  }
  int Depth() const override { return 24; }
  PixelRect DesktopRect() const override { return {0, 0, 64, 32}; }
  std::optional<PixelRect> ActiveWindowRect() override { return active; }
  // The rectangle is noted before the grab can fail, so a case with grabs_ off still expects it in
  // its list. onGrab runs next, in the middle of the caller's capture, where the lock test needs
  // to look.
  bool Grab(const PixelRect& rect, ScreenPixels& pixels) override {
    grabs.push_back(rect);
    if (onGrab) onGrab();
    if (!grabs_) return false;
    rows_.assign(static_cast<size_t>(rect.width) * rect.height, 0x808080u);
    // The rows are lent, not handed over: pixels points into rows_, so it holds only until the
    // next Grab or the end of this screen. The stride is width * 4 with no padding, 40 bytes for a
    // region 10 wide.
    pixels = {rect.width, rect.height,    24,
              32,         rect.width * 4, reinterpret_cast<uint8_t*>(rows_.data()),
              kMasks888};
    return true;
  }
  std::string GrabFailure() const override { return "the stand-in's grab failed"; }
  PixelPoint PointerPosition() override { return {3, 3}; }
  const CursorPicture& Arrow() override { return arrow_; }

  std::optional<PixelRect> active;
  bool grabs_ = true;
  std::vector<PixelRect> grabs;
  std::function<void()> onGrab;

 private:
  CursorPicture arrow_{1, 1, 0, 0, {0xffffffffu}};
  std::vector<uint32_t> rows_;
};

// Returns at once and keeps the span, so a request with a delay of 1500 ms is checked without the
// test taking that long.
class NotingWaiter final : public Waiter {
 public:
  void Wait(std::chrono::milliseconds span) override { waits.push_back(span); }
  std::vector<std::chrono::milliseconds> waits;
};

// What the first bytes of a file say it is.
std::string KindOf(const std::string& path) {
  // The kind is read from the content and not from the extension, so a JPEG written under
  // "shot.tif" is still seen as one. An empty file gives "", which differs from "other".
  const std::string bytes = ReadBytes(path);
  if (bytes.rfind("BM", 0) == 0) return "bmp";
  if (bytes.rfind("\xff\xd8\xff", 0) == 0) return "jpeg";
  if (bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0) return "png";
  return bytes.empty() ? "" : "other";
}

// The cases are written as positional aggregates, so the order of these fields is part of the
// table: a field added in the middle shifts the values behind it. Trailing fields may be left out
// and take the defaults given here.
struct RequestCase {
  const char* name;
  // The settings file's lines ("@" stands for the test's folder), none for no file.
  std::optional<std::string> ini;
  // May be null, which leaves the request as constructed: no output name, so the settings name the
  // file.
  std::function<void(CaptureRequest&)> ask;
  // Runs after the settings file is written and before the capture, so it can change that file's
  // time or put other files beside it.
  std::function<void(StandInScreen&, const TempDir&)> arrange;
  // The file written ("@/..."), its kind; or the message shown.
  std::string path, kind;
  // 0 means a picture is expected, and path and kind are checked; otherwise this is the id of the
  // refusal's text and both stay unused.
  int message = 0;
  std::optional<std::string> iniAfter{};  // the whole file after the run; none: as it was
  std::vector<PixelRect> grabs{};
  std::vector<std::chrono::milliseconds> waits{};
  std::vector<int> notices{};
  size_t filesBefore = 0;  // those that arrange made
};

// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace of
// RequestCase; failures then name the case instead of dumping the struct's bytes.
void PrintTo(const RequestCase& c, std::ostream* os) {
  *os << c.name;
}

// Works on its own copy of the text, so the table's strings keep their "@". With a folder /tmp/t,
// "@/new/b.JPG" becomes "/tmp/t/new/b.JPG".
std::string Placed(std::string text, const TempDir& dir) {
  for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1))
    text.replace(at, 1, dir.path().string());
  return text;
}

const PixelRect kDesktop{0, 0, 64, 32};
// Full of things that parsing and writing the file anew could lose: a comment, another section,
// spaces around "=", a leading zero in 075 and quoted blanks. Comparing the whole file afterwards
// therefore shows that the counter's digits alone were replaced.
const std::string kSequential =
    "; kept\r\n[TabPage3]\r\nSeqStillFileDir=@/shots\r\nSeqStillFilePrefix=p\r\n"
    "SeqStillFileCount=41\r\nJpegQuality = 075\r\n[Mine]\r\nx = ' y '\r\n";

// Swaps the digits between the key and the line's "\r": 41 becomes 42, and a longer count such as
// 1000 only lengthens the line. The key must be in the text.
std::string Counter(std::string ini, const std::string& count) {
  // 18 is the length of "SeqStillFileCount=", so at is the first digit.
  const size_t at = ini.find("SeqStillFileCount=") + 18;
  return ini.replace(at, ini.find('\r', at) - at, count);
}

std::string ThousandsFolders(std::string ini) {
  return ini.insert(ini.find("SeqStillFileCount="), "CheckStillFileSubDir=1\r\n");
}

class RequestedCaptureRun : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestedCaptureRun, AsTheWindowWould) {
  const RequestCase& c = GetParam();
  TempDir dir;
  const std::string ini = dir / "Glimmerbox.ini";
  if (c.ini) WriteBytes(ini, Placed(*c.ini, dir));
  StandInScreen screen;
  NotingWaiter waiter;
  if (c.arrange) c.arrange(screen, dir);
  CaptureRequest request;
  if (c.ask) c.ask(request);
  if (request.output) request.output = Placed(*request.output, dir);

  const CaptureOutcome outcome = RequestedCapture(screen, waiter, ini).Run(request);

  // An empty list is a claim too: it says the screen was never read, as for a region that lies
  // wholly off it.
  EXPECT_EQ(screen.grabs, c.grabs);
  EXPECT_EQ(waiter.waits, c.waits);
  std::vector<std::string> notices;
  for (const int id : c.notices)
    notices.push_back(StringTable::Text(id));
  EXPECT_EQ(outcome.notices, notices);
  if (c.message == 0) {
    EXPECT_TRUE(outcome.written) << outcome.message << ": " << outcome.why;
    // message has two uses: the path of the file when written is true, the text of the refusal
    // when it is false.
    EXPECT_EQ(outcome.message, Placed(c.path, dir));
    EXPECT_EQ(KindOf(Placed(c.path, dir)), c.kind);
  } else {
    EXPECT_FALSE(outcome.written);
    EXPECT_EQ(outcome.message, StringTable::Text(c.message));
  }
  EXPECT_FALSE(outcome.counterNotSaved);
  // Without an iniAfter the file must come out as it went in. With neither, there was no file, and
  // the run must not have made one.
  const std::optional<std::string> iniAfter = c.iniAfter ? c.iniAfter : c.ini;
  if (iniAfter) {
    EXPECT_EQ(ReadBytes(ini), Placed(*iniAfter, dir));
  } else {
    EXPECT_FALSE(std::filesystem::exists(ini));
  }
  // Nothing but what was asked, and the settings file, is left in the folder.
  size_t files = 0;
  // Recursive, since pictures may land in folders the run makes, such as shots/000K; the folders
  // themselves are not counted.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
    files += entry.is_regular_file() ? 1 : 0;
  // For ASequentialNameTakenIsPassedOver this is 1 picture + 1 settings file + 1 arranged file =
  // 3. A temporary file left behind would push the count over.
  EXPECT_EQ(files, (c.message == 0 ? 1u : 0u) + (iniAfter ? 1u : 0u) + c.filesBefore);
}

// Cases that set no target expect kDesktop, so the desktop is what a fresh request asks for. The
// names become part of the test names, so they must be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Requests, RequestedCaptureRun,
    ::testing::Values(
        RequestCase{"TheDesktopToANamedBmp",
                    std::nullopt,
                    [](CaptureRequest& r) { r.output = "@/a.bmp"; },
                    nullptr,
                    "@/a.bmp",
                    "bmp",
                    0,
                    std::nullopt,
                    {kDesktop}},
        RequestCase{"ARegionToAJpegInAFolderMadeForIt",
                    std::nullopt,
                    [](CaptureRequest& r) {
                      r.target = Target::Region;
                      r.region = {5, 6, 10, 8};
                      r.output = "@/new/b.JPG";
                    },
                    nullptr,
                    "@/new/b.JPG",
                    "jpeg",
                    0,
                    std::nullopt,
                    {{5, 6, 10, 8}}},
        RequestCase{"ARegionPartlyOnTheScreen",
                    std::nullopt,
                    [](CaptureRequest& r) {
                      r.target = Target::Region;
                      // Overlaps the 64 x 32 screen in columns 60 to 63 and rows 0 to 5. The
                      // rectangle still reaches Grab unclipped, at its full 10 x 8.
                      r.region = {60, -2, 10, 8};
                      r.output = "@/b.bmp";
                    },
                    nullptr,
                    "@/b.bmp",
                    "bmp",
                    0,
                    std::nullopt,
                    {{60, -2, 10, 8}}},
        RequestCase{"ARegionOffTheScreen", std::nullopt,
                    [](CaptureRequest& r) {
                      r.target = Target::Region;
                      // Columns end at 63, so a region starting at 64 misses the screen by one,
                      // and it is refused before any grab.
                      r.region = {64, 0, 10, 8};
                      r.output = "@/c.bmp";
                    },
                    nullptr, "", "", StringTable::kNotCaptured},
        RequestCase{"ARegionOfNoSize", std::nullopt,
                    [](CaptureRequest& r) {
                      r.target = Target::Region;
                      r.region = {1, 1, 0, 8};
                      r.output = "@/c.bmp";
                    },
                    nullptr, "", "", StringTable::kNotCaptured},
        RequestCase{"TheActiveWindow",
                    std::nullopt,
                    [](CaptureRequest& r) {
                      r.target = Target::ActiveWindow;
                      r.output = "@/w.jpg";
                    },
                    [](StandInScreen& s, const TempDir&) {
                      s.active = PixelRect{2, 3, 4, 5};
                    },
                    "@/w.jpg",
                    "jpeg",
                    0,
                    std::nullopt,
                    {{2, 3, 4, 5}}},
        RequestCase{"NoActiveWindow", std::nullopt,
                    [](CaptureRequest& r) {
                      r.target = Target::ActiveWindow;
                      r.output = "@/w.jpg";
                    },
                    nullptr, "", "", StringTable::kNotCaptured},
        RequestCase{"TheScreenCannotBeRead",
                    std::nullopt,
                    [](CaptureRequest& r) { r.output = "@/a.bmp"; },
                    [](StandInScreen& s, const TempDir&) { s.grabs_ = false; },
                    "",
                    "",
                    StringTable::kNotCaptured,
                    std::nullopt,
                    {kDesktop}},
        RequestCase{"TheDelayIsWaitedFirst",
                    std::nullopt,
                    [](CaptureRequest& r) {
                      r.output = "@/a.bmp";
                      r.delay = 1500ms;
                    },
                    nullptr,
                    "@/a.bmp",
                    "bmp",
                    0,
                    std::nullopt,
                    {kDesktop},
                    {1500ms}},
        // The format: asked for, else the name's, else the settings'.
        RequestCase{"AnAskedFormatOverAnUnknownName",
                    "[TabPage3]\r\nSeqStillFileType=0\r\n",
                    [](CaptureRequest& r) {
                      r.output = "@/shot";
                      // Type 1 is JPEG. It wins although the settings say 0, which is BMP, and the
                      // name stays without an extension.
                      r.fileType = 1;
                    },
                    nullptr,
                    "@/shot",
                    "jpeg",
                    0,
                    std::nullopt,
                    {kDesktop}},
        RequestCase{"TheSettingsFormatForAnUnknownName",
                    "[TabPage3]\r\nSeqStillFileType=1\r\n",
                    [](CaptureRequest& r) { r.output = "@/shot.tif"; },
                    nullptr,
                    "@/shot.tif",
                    "jpeg",
                    0,
                    std::nullopt,
                    {kDesktop}},
        RequestCase{"TheNameOverTheSettings",
                    "[TabPage3]\r\nSeqStillFileType=1\r\n",
                    [](CaptureRequest& r) { r.output = "@/shot.Bmp"; },
                    nullptr,
                    "@/shot.Bmp",
                    "bmp",
                    0,
                    std::nullopt,
                    {kDesktop}},
        // The quality: asked for, else the settings', whose value out of range fails
        // as in the window.
        RequestCase{"TheSettingsQualityOutOfRange",
                    "[TabPage3]\r\nJpegQuality=500\r\n",
                    [](CaptureRequest& r) { r.output = "@/q.jpg"; },
                    nullptr,
                    "",
                    "",
                    StringTable::kFileNotSaved,
                    std::nullopt,
                    {kDesktop}},
        RequestCase{"AnAskedQualityOverTheSettings",
                    "[TabPage3]\r\nJpegQuality=500\r\n",
                    [](CaptureRequest& r) {
                      r.output = "@/q.jpg";
                      r.jpegQuality = 50;
                    },
                    nullptr,
                    "@/q.jpg",
                    "jpeg",
                    0,
                    std::nullopt,
                    {kDesktop}},
        RequestCase{"AFolderThatCannotBeMade",
                    std::nullopt,
                    [](CaptureRequest& r) { r.output = "@/a.bmp/sub/b.bmp"; },
                    [](StandInScreen&, const TempDir& d) { WriteBytes(d / "a.bmp", "x"); },
                    "",
                    "",
                    StringTable::kFolderNotCreated,
                    std::nullopt,
                    {},
                    {},
                    {},
                    1},
        // No output: the settings name it, and the counter alone changes in the file.
        RequestCase{"TheSettingsNameIt",
                    kSequential,
                    nullptr,
                    nullptr,
                    "@/shots/p000041.bmp",
                    "bmp",
                    0,
                    Counter(kSequential, "42"),
                    {kDesktop}},
        RequestCase{"AnAskedFormatNamesTheExtension",
                    kSequential,
                    [](CaptureRequest& r) { r.fileType = 1; },
                    nullptr,
                    "@/shots/p000041.jpg",
                    "jpeg",
                    0,
                    Counter(kSequential, "42"),
                    {kDesktop}},
        RequestCase{"APngNamesItsExtension",
                    kSequential,
                    [](CaptureRequest& r) { r.fileType = 2; },
                    nullptr,
                    "@/shots/p000041.png",
                    "png",
                    0,
                    Counter(kSequential, "42"),
                    {kDesktop}},
        RequestCase{"ThePngOfItsName",
                    "[TabPage3]\r\nSeqStillFileType=0\r\n",
                    [](CaptureRequest& r) { r.output = "@/shot.Png"; },
                    nullptr,
                    "@/shot.Png",
                    "png",
                    0,
                    std::nullopt,
                    {kDesktop}},
        RequestCase{"TheSettingsPngForAnUnknownName",
                    "[TabPage3]\r\nSeqStillFileType=2\r\n",
                    [](CaptureRequest& r) { r.output = "@/shot.tif"; },
                    nullptr,
                    "@/shot.tif",
                    "png",
                    0,
                    std::nullopt,
                    {kDesktop}},
        RequestCase{"TheThousandsFolder",
                    ThousandsFolders(Counter(kSequential, "999")),
                    nullptr,
                    nullptr,
                    "@/shots/000K/p000999.bmp",
                    "bmp",
                    0,
                    ThousandsFolders(Counter(kSequential, "1000")),
                    {kDesktop}},
        RequestCase{"TheCounterWraps",
                    Counter(kSequential, "999999"),
                    nullptr,
                    nullptr,
                    "@/shots/p999999.bmp",
                    "bmp",
                    0,
                    Counter(kSequential, "0"),
                    {kDesktop},
                    {},
                    {StringTable::kCounterWrapped}},
        // As in the window, a name once given is not given again, its file written or not.
        RequestCase{"TheCounterPassesAFailedCapture",
                    kSequential,
                    nullptr,
                    [](StandInScreen& s, const TempDir&) { s.grabs_ = false; },
                    "",
                    "",
                    StringTable::kNotCaptured,
                    Counter(kSequential, "42"),
                    {kDesktop}},
        RequestCase{"NoFolderInTheSettings", "[TabPage3]\r\nSeqStillFileCount=3\r\n", nullptr,
                    nullptr, "", "", StringTable::kNoCaptureFolder},
        RequestCase{"NoSettingsFileNamesNoFolder", std::nullopt, nullptr, nullptr, "", "",
                    StringTable::kNoCaptureFolder},
        RequestCase{"ASequentialNameTakenIsPassedOver",
                    kSequential,
                    nullptr,
                    [](StandInScreen&, const TempDir& d) {
                      // A picture written since the counter was saved is kept.
                      std::filesystem::last_write_time(
                          d / "Glimmerbox.ini",
                          std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
                      // The settings file is now an hour older than the picture put here. The
                      // counter 41 names that picture, so the run must leave it, write 42 and save
                      // 43.
                      std::filesystem::create_directory(d / "shots");
                      WriteBytes(d / "shots/p000041.bmp", "kept");
                    },
                    "@/shots/p000042.bmp",
                    "bmp",
                    0,
                    Counter(kSequential, "43"),
                    {kDesktop},
                    {},
                    {},
                    1}),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

// Captures at the same moment each take a number of their own under the settings file's lock, and
// the counter in the file ends up by as many.
TEST(RequestedCaptureTogether, EachTakesANumberOfItsOwn) {
  TempDir dir;
  const std::string ini = dir / "Glimmerbox.ini";
  WriteBytes(ini, Placed(kSequential, dir));
  constexpr int kRuns = 20;
  std::vector<std::thread> runs;
  // Sized before the threads start, so no element moves; each thread writes its own element only
  // and needs no mutex of the test's.
  std::vector<CaptureOutcome> outcomes(kRuns);
  for (int i = 0; i < kRuns; ++i)
    runs.emplace_back([&, i] {
      // Screen and waiter belong to the thread, which leaves the settings file and its folder as
      // all that the runs share.
      StandInScreen screen;
      NotingWaiter waiter;
      outcomes[i] = RequestedCapture(screen, waiter, ini).Run(CaptureRequest{});
    });
  for (std::thread& run : runs)
    run.join();
  // A set keeps one of equal paths, so twenty entries mean that no two runs wrote the same name.
  std::set<std::string> paths;
  for (const CaptureOutcome& outcome : outcomes) {
    EXPECT_TRUE(outcome.written) << outcome.message;
    paths.insert(outcome.message);
  }
  EXPECT_EQ(paths.size(), static_cast<size_t>(kRuns));
  // 41 + 20 = 61: a lost update would leave a smaller number.
  EXPECT_EQ(ReadBytes(ini), Counter(Placed(kSequential, dir), std::to_string(41 + kRuns)));
}

// The lock is held from the reading of the counter to its save, the capture between them, and
// only while the settings name the file.
TEST(RequestedCaptureLock, HeldOverTheCaptureOfASequentialName) {
  // A new folder for each round: false draws a sequential name and expects the lock held, true
  // gives a name and expects it free.
  for (const bool named : {false, true}) {
    TempDir dir;
    WriteBytes(dir / "Glimmerbox.ini", Placed(kSequential, dir));
    StandInScreen screen;
    NotingWaiter waiter;
    // Optional so that a Grab that was never called fails the test: an empty optional equals
    // neither true nor false.
    std::optional<bool> freeAtGrab;
    // Runs inside Grab, so the lock is looked at between the reading of the counter and its save.
    screen.onGrab = [&] { freeAtGrab = FolderLockFree(dir.path().string()); };
    CaptureRequest request;
    if (named) request.output = dir / "named.bmp";
    EXPECT_TRUE(RequestedCapture(screen, waiter, dir / "Glimmerbox.ini").Run(request).written);
    EXPECT_EQ(freeAtGrab, named) << (named ? "a named file" : "a sequential name");
    // The temporary RequestedCapture is gone by the end of the statement above, so this sees the
    // state after both the run and its destructor.
    EXPECT_TRUE(FolderLockFree(dir.path().string())) << "released at the end";
  }
}

}  // namespace
