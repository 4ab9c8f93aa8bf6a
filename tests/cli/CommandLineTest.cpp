/*
 * Runs the parser over a table of argument lists and checks the action chosen, the exact refusal
 * line and, for captures, the whole request. The expected requests start from a default
 * CaptureRequest: Capture sets target and region, With applies one more change, so a row states
 * only what its arguments alter. Separate tests then hold the help and usage texts against the
 * option table and the version line against the version dialog. They read the same tables as the
 * program, so an option added there is checked without a change here.
 */
#include "cli/CommandLine.h"

#include <gtest/gtest.h>

#include "core/resources/DialogTemplates.h"
#include "core/resources/StringTable.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Action = Command::Action;
using Target = CaptureRequest::Target;
using namespace std::chrono_literals;

// One row of the table: the words after the program name and what must come of them. The string
// views point at literals, which live as long as the program, so the copies GoogleTest keeps of a
// row stay valid.
struct ParseCase {
  std::vector<std::string_view> arguments;
  Action action;
  // Compared in each row, so an accepted command line must leave its reason empty.
  std::string reason;  // Refused: the line said
  // Looked at only when the action is Capture; the other rows leave it at its default.
  CaptureRequest request{};
};

// GoogleTest finds this by its name and argument type when it describes a row. The brackets keep
// an empty argument or one with a space visible: the row with an empty output name ends in
// [--output][].
void PrintTo(const ParseCase& c, std::ostream* os) {
  for (const std::string_view argument : c.arguments)
    *os << '[' << argument << ']';
}

// Fields other than target and region keep their defaults, so comparing with the result also
// proves that the parser left pointer, delay, format and quality alone.
CaptureRequest Capture(Target target, PixelRect region = {}) {
  CaptureRequest request;
  request.target = target;
  request.region = region;
  return request;
}

// Takes the request by value, so kDesktop can serve many rows unchanged. The change must take its
// parameter by reference, or it would alter a copy of its own and the plain request would be
// returned.
CaptureRequest With(CaptureRequest request, auto change) {
  change(request);
  return request;
}

// Adds nothing to the fixture; it gives the suite its name and ties it to ParseCase.
class CommandLineParse : public ::testing::TestWithParam<ParseCase> {};

// The checks are EXPECTs, so a row with the wrong action still shows its reason, which usually
// tells why the parser went another way.
TEST_P(CommandLineParse, TakesOrRefusesWithItsReason) {
  const ParseCase& c = GetParam();
  const Command command = ParseCommandLine(c.arguments);
  EXPECT_EQ(command.action, c.action);
  EXPECT_EQ(command.reason, c.reason);
  // For help, version, start, stop, window and refusals the test leaves open what the request
  // holds.
  if (c.action == Action::Capture) {
    EXPECT_EQ(command.request, c.request);
  }
}

// The base for most capture rows. The row with a delay of 0 expects exactly this value, so a zero
// delay given in words must equal no delay option at all.
const CaptureRequest kDesktop = Capture(Target::Desktop);

// Refusals quote the value as typed but name an option by its long form: -h followed by --help
// counts as --help twice. When two options clash, the one that stands alone is named first, even
// if typed last. Region sizes may be zero but not negative, while the corner may be negative.
// Region 2147483647,0,1,1 is refused though each number fits: 2147483647 + 1 is past a 32-bit int.
// Delays go up to 3600 seconds in steps of a millisecond: 0.25 becomes 250 ms, while 3600.001 is
// too long and 1.2345 too fine.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineParse,
    ::testing::Values(
        // The window: nothing of ours, the toolkit's own options passed on as they are.
        ParseCase{{}, Action::Window, ""},
        ParseCase{{"-platform", "offscreen"}, Action::Window, ""},
        ParseCase{{"-session", "1234"}, Action::Window, ""},
        ParseCase{{"-platform", "xcb", "--capture", "desktop"},
                  Action::Refused,
                  "不明なオプションです: -platform"},
        ParseCase{{"--help"}, Action::Help, ""}, ParseCase{{"-h"}, Action::Help, ""},
        ParseCase{{"--version"}, Action::Version, ""}, ParseCase{{"-V"}, Action::Version, ""},
        ParseCase{{"--start"}, Action::Start, ""}, ParseCase{{"--stop"}, Action::Stop, ""},
        // Unknown words.
        ParseCase{{"--bogus"}, Action::Refused, "不明なオプションです: --bogus"},
        ParseCase{{"desktop"}, Action::Refused, "不明なオプションです: desktop"},
        ParseCase{{"-v"}, Action::Refused, "不明なオプションです: -v"},
        ParseCase{{"-style=fusion"}, Action::Window, ""},
        ParseCase{{"-platformx"}, Action::Refused, "不明なオプションです: -platformx"},
        ParseCase{
            {"--capture", "desktop", "extra"}, Action::Refused, "不明なオプションです: extra"},
        ParseCase{{"--Help"}, Action::Refused, "不明なオプションです: --Help"},
        // What stands alone.
        ParseCase{{"--help", "--version"},
                  Action::Refused,
                  "--help と --version は同時に指定できません。"},
        ParseCase{
            {"--start", "--stop"}, Action::Refused, "--start と --stop は同時に指定できません。"},
        ParseCase{{"--capture", "desktop", "--stop"},
                  Action::Refused,
                  "--stop と --capture は同時に指定できません。"},
        ParseCase{{"--capture", "desktop", "-h"},
                  Action::Refused,
                  "--help と --capture は同時に指定できません。"},
        ParseCase{{"--output", "x.bmp"},
                  Action::Refused,
                  "--output は --capture と共に指定してください。"},
        ParseCase{
            {"--pointer"}, Action::Refused, "--pointer は --capture と共に指定してください。"},
        ParseCase{{"--start", "--delay", "3"},
                  Action::Refused,
                  "--start と --delay は同時に指定できません。"},
        // Twice, even with the same value.
        ParseCase{{"--capture", "desktop", "--capture", "desktop"},
                  Action::Refused,
                  "--capture が2回指定されています。"},
        ParseCase{{"--capture", "desktop", "--pointer", "--pointer"},
                  Action::Refused,
                  "--pointer が2回指定されています。"},
        ParseCase{{"-h", "--help"}, Action::Refused, "--help が2回指定されています。"},
        // Targets.
        ParseCase{{"--capture", "desktop"}, Action::Capture, "", kDesktop},
        ParseCase{{"--capture=window"}, Action::Capture, "", Capture(Target::ActiveWindow)},
        ParseCase{{"--capture", "region=10,20,300,200"},
                  Action::Capture,
                  "",
                  Capture(Target::Region, {10, 20, 300, 200})},
        ParseCase{{"--capture=region=-1920,-5,0,0"},
                  Action::Capture,
                  "",
                  Capture(Target::Region, {-1920, -5, 0, 0})},
        ParseCase{{"--capture"}, Action::Refused, "--capture には値が必要です。"},
        ParseCase{
            {"--capture", "screen"}, Action::Refused, "--capture の値が正しくありません: screen"},
        ParseCase{{"--capture", "region=1,2,3"},
                  Action::Refused,
                  "--capture の値が正しくありません: region=1,2,3"},
        ParseCase{{"--capture", "region=1,2,3,4,5"},
                  Action::Refused,
                  "--capture の値が正しくありません: region=1,2,3,4,5"},
        ParseCase{{"--capture", "region=1,2,-3,4"},
                  Action::Refused,
                  "--capture の値が正しくありません: region=1,2,-3,4"},
        ParseCase{{"--capture", "region=+1,2,3,4"},
                  Action::Refused,
                  "--capture の値が正しくありません: region=+1,2,3,4"},
        ParseCase{{"--capture", "region=1, 2,3,4"},
                  Action::Refused,
                  "--capture の値が正しくありません: region=1, 2,3,4"},
        ParseCase{{"--capture", "region=a,b,c,d"},
                  Action::Refused,
                  "--capture の値が正しくありません: region=a,b,c,d"},
        ParseCase{{"--capture", "region=2147483647,0,1,1"},
                  Action::Refused,
                  "--capture の値が正しくありません: region=2147483647,0,1,1"},
        ParseCase{{"--capture", "region=0,0,99999999999999999999,1"},
                  Action::Refused,
                  "--capture の値が正しくありません: region=0,0,99999999999999999999,1"},
        // Output and format.
        ParseCase{{"--capture", "desktop", "--output", "a b.jpg"},
                  Action::Capture,
                  "",
                  With(kDesktop, [](CaptureRequest& r) { r.output = "a b.jpg"; })},
        ParseCase{{"--capture", "desktop", "--output=-x.bmp"},
                  Action::Capture,
                  "",
                  With(kDesktop, [](CaptureRequest& r) { r.output = "-x.bmp"; })},
        ParseCase{{"--capture", "desktop", "--output", ""},
                  Action::Refused,
                  "--output の値が正しくありません: "},
        ParseCase{
            {"--capture", "desktop", "--output"}, Action::Refused, "--output には値が必要です。"},
        ParseCase{{"--capture", "desktop", "--format", "jpeg", "--output", "shot"},
                  Action::Capture,
                  "",
                  With(kDesktop,
                       [](CaptureRequest& r) {
                         // The name has no extension and is expected back as typed: the parser
                         // does not append one for the format.
                         r.output = "shot";
                         // Type 1 goes with jpeg and type 0 with bmp, as the next row shows. The
                         // words are matched by case, so JPEG is refused, yet an extension such as
                         // .JPG is still seen to clash with bmp.
                         r.fileType = 1;
                       })},
        ParseCase{{"--capture", "desktop", "--format", "bmp"},
                  Action::Capture,
                  "",
                  With(kDesktop, [](CaptureRequest& r) { r.fileType = 0; })},
        ParseCase{{"--capture", "desktop", "--format", "bmp", "--output", "x.JPG"},
                  Action::Refused,
                  "--format bmp はファイルの拡張子と合いません: x.JPG"},
        ParseCase{{"--capture", "desktop", "--format", "JPEG"},
                  Action::Refused,
                  "--format の値が正しくありません: JPEG"},
        ParseCase{{"--capture", "desktop", "--format", "png"},
                  Action::Refused,
                  "この形式はまだ保存できません: png"},
        // Quality.
        ParseCase{{"--capture", "desktop", "--quality", "0"},
                  Action::Capture,
                  "",
                  With(kDesktop, [](CaptureRequest& r) { r.jpegQuality = 0; })},
        ParseCase{{"--capture", "desktop", "--quality=100", "--output", "x.jpg"},
                  Action::Capture,
                  "",
                  With(kDesktop,
                       [](CaptureRequest& r) {
                         // The top of the range; 0 is the bottom, and 101 and -1 are refused. The
                         // long number among the refusals is 2 to the power 64 plus 75: arithmetic
                         // that wrapped at 64 bits would take it for a valid 75.
                         r.jpegQuality = 100;
                         // A quality goes with a .jpg name and is refused with a .bmp one. The
                         // expected fileType stays at its default here, so the extension alone
                         // must not set it.
                         r.output = "x.jpg";
                       })},
        ParseCase{{"--capture", "desktop", "--quality", "101"},
                  Action::Refused,
                  "--quality の値が正しくありません: 101"},
        ParseCase{{"--capture", "desktop", "--quality", "-1"},
                  Action::Refused,
                  "--quality の値が正しくありません: -1"},
        ParseCase{{"--capture", "desktop", "--quality", "75%"},
                  Action::Refused,
                  "--quality の値が正しくありません: 75%"},
        ParseCase{{"--capture", "desktop", "--quality", "18446744073709551691"},
                  Action::Refused,
                  "--quality の値が正しくありません: 18446744073709551691"},
        ParseCase{{"--capture", "desktop", "--quality", "50", "--format", "bmp"},
                  Action::Refused,
                  "--quality と --format bmp は同時に指定できません。"},
        ParseCase{{"--capture", "desktop", "--quality", "50", "--output", "x.bmp"},
                  Action::Refused,
                  "--quality と x.bmp は同時に指定できません。"},
        // Pointer and delay.
        ParseCase{{"--capture", "desktop", "--pointer"},
                  Action::Capture,
                  "",
                  With(kDesktop, [](CaptureRequest& r) { r.pointer = true; })},
        ParseCase{{"--capture", "desktop", "--pointer=yes"},
                  Action::Refused,
                  "--pointer の値が正しくありません: yes"},
        ParseCase{{"--capture", "desktop", "--delay", "0.25"},
                  Action::Capture,
                  "",
                  With(kDesktop, [](CaptureRequest& r) { r.delay = 250ms; })},
        ParseCase{{"--capture", "desktop", "--delay", "3600"},
                  Action::Capture,
                  "",
                  With(kDesktop, [](CaptureRequest& r) { r.delay = 3600s; })},
        ParseCase{{"--capture", "desktop", "--delay", "0"}, Action::Capture, "", kDesktop},
        ParseCase{{"--capture", "desktop", "--delay", "3600.001"},
                  Action::Refused,
                  "--delay の値が正しくありません: 3600.001"},
        ParseCase{{"--capture", "desktop", "--delay", "-1"},
                  Action::Refused,
                  "--delay の値が正しくありません: -1"},
        ParseCase{{"--capture", "desktop", "--delay", "1e9"},
                  Action::Refused,
                  "--delay の値が正しくありません: 1e9"},
        ParseCase{{"--capture", "desktop", "--delay", "99999999999999999999"},
                  Action::Refused,
                  "--delay の値が正しくありません: 99999999999999999999"},
        ParseCase{{"--capture", "desktop", "--delay", "1.2345"},
                  Action::Refused,
                  "--delay の値が正しくありません: 1.2345"},
        ParseCase{{"--capture", "desktop", "--delay", ".5"},
                  Action::Refused,
                  "--delay の値が正しくありません: .5"},
        ParseCase{{"--capture", "desktop", "--delay", "5."},
                  Action::Refused,
                  "--delay の値が正しくありません: 5."},
        ParseCase{{"--capture", "desktop", "--delay", "two"},
                  Action::Refused,
                  "--delay の値が正しくありません: two"}));

// The help names every option of the table with its text, and the usage line names them too.
TEST(CommandLineHelp, ShowsEveryOption) {
  // Both texts get the same program name, since the usage line is looked for word for word inside
  // the help.
  const std::string help = HelpText("glimmerbox");
  const std::string usage = UsageText("glimmerbox");
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // help begins with the usage text and a line break. Any other outcome gives npos, not 0.
  EXPECT_EQ(help.rfind(usage + "\n", 0), 0u);
  // The table holds names without their dashes, so these are put in front before the search.
  for (const OptionSpec& spec : Options()) {
    const std::string name = "--" + std::string(spec.name);
    EXPECT_NE(help.find(name), std::string::npos) << name;
    EXPECT_NE(usage.find(name), std::string::npos) << name;
    // Must be checked on its own: an empty text is found in any string, so the search below would
    // pass for an option whose help text is missing.
    EXPECT_FALSE(StringTable::Load(spec.helpId).empty()) << name;
    EXPECT_NE(help.find(StringTable::Load(spec.helpId)), std::string::npos) << name;
  }
}

// --version prints the line that the version dialog shows.
TEST(CommandLineHelp, TheVersionLineIsTheVersionDialogs) {
  // The dialog is looked up in the same templates by its id, so the test needs no window.
  const DialogTemplate* about = DialogTemplates::Find(DialogIds::kAbout);
  // Ends the test here, as the loop below reads through the pointer.
  ASSERT_NE(about, nullptr);
  std::vector<std::string_view> texts;
  for (const ControlTemplate& control : about->controls)
    texts.push_back(control.text);
  // Compares whole control texts, not parts of them: a control that merely contains the version
  // line among other words does not count.
  EXPECT_NE(std::find(texts.begin(), texts.end(), StringTable::Load(StringTable::kVersionLine)),
            texts.end());
  // Only the beginning is fixed; the number after it can change without touching this test.
  EXPECT_TRUE(StringTable::Load(StringTable::kVersionLine).starts_with("Glimmerbox Version "));
}

}  // namespace
