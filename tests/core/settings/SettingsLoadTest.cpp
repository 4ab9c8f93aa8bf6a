/*
 * Loads settings files made of chosen bytes and checks what LoadSettings returns for them. A table
 * row pairs the bytes with a function that turns the default settings into the expected ones; the
 * parameterised test writes the bytes to a folder, loads them and compares the two structures.
 * Because the whole structure is compared, a row also shows that the keys it leaves out kept their
 * defaults. The two plain tests at the end deal with a path that holds no file and with random
 * bytes, which are loaded, saved over and loaded again.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>

#include "core/settings/SettingsStore.h"
#include "support/StartDefaults.h"
#include "support/TempDir.h"

namespace {

struct LoadCase {
  const char* name;
  // A std::string carries its own length, so a row can hold NUL bytes and lines of several
  // megabytes.
  std::string file;                              // the settings file's bytes
  // Receives a copy of the defaults and changes only the fields the row is about. An empty
  // function means that the load must give exactly the defaults.
  std::function<void(CaptureSettings&)> expect;  // what differs from the defaults
};

// GoogleTest finds this overload through the argument's namespace and names a failing row by it,
// where it would otherwise dump the object's raw bytes.
void PrintTo(const LoadCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingsLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(SettingsLoad, GivesTheValuesOfTheFile) {
  TempDir dir;
  WriteBytes(dir / "Glimmerbox.ini", GetParam().file);
  CaptureSettings expected = StartDefaults();
  GetParam().expect(expected);
  EXPECT_EQ(LoadSettings(dir / "Glimmerbox.ini"), expected);
}

using S = CaptureSettings&;
using namespace std::string_literals;
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// A key counts only under its own section header, so rows build their text with this or with Tab3.
// The caller supplies the line ends, which lets NoFinalLineEnd leave the last one out.
std::string Tab2(const std::string& lines) {
  return "[TabPage2]\r\n" + lines;
}
std::string Tab3(const std::string& lines) {
  return "[TabPage3]\r\n" + lines;
}

// The rows on numbers fix how text is read: an empty value keeps the default, text without digits
// gives 0, and reading stops at the first other character, so 12abc gives 12. A flag is judged as
// text, not as a number: 0 gives 0, but 00 and yes give 1. For repeated keys and repeated sections
// the first one wins, and the second section is not searched even for a key the first lacks. The
// last argument names each test after its row, so the names must be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Values, SettingsLoad,
    ::testing::
        Values(
            LoadCase{"EmptyFile", "", [](S) {}},
            LoadCase{"AllKeysSet",
                     "[TabPage2]\r\nStillCapTarget=2\r\nStillCapInterval=30\r\nStillCapTimer=8\r\n"
                     "CheckCursorCap=1\r\n[TabPage3]\r\nCheckSeqStillFile=1\r\n"
                     "SeqStillFileDir=/home/u/キャプチャ\r\nCheckStillFileSubDir=1\r\n"
                     "SeqStillFilePrefix=img\r\nSeqStillFileCount=41\r\nSeqStillFileType=1\r\n"
                     "JpegQuality=90\r\n",
                     [](S s) { s = {2, 30, 8, 1, 1, "/home/u/キャプチャ", 1, "img", 41, 1, 90}; }},
            LoadCase{"EmptyIntervalIsDefault", Tab2("StillCapInterval=\r\n"), [](S) {}},
            LoadCase{"TextWithoutDigitsIsZero", Tab2("StillCapInterval=abc\r\n"),
                     [](S s) { s.StillCapInterval = 0; }},
            LoadCase{"DigitsUpToTheFirstOther", Tab2("StillCapInterval=12abc\r\n"),
                     [](S s) { s.StillCapInterval = 12; }},
            LoadCase{"BlanksAroundTheValue", Tab2("StillCapInterval= 7 \r\n"),
                     [](S s) { s.StillCapInterval = 7; }},
            LoadCase{"PlusSign", Tab2("StillCapTimer=+4\r\n"), [](S s) { s.StillCapTimer = 4; }},
            LoadCase{"EmptyQualityIsDefault", Tab3("JpegQuality=\r\n"), [](S) {}},
            LoadCase{"NegativeQualityUnchanged", Tab3("JpegQuality=-5\r\n"),
                     [](S s) { s.JpegQuality = -5; }},
            LoadCase{"OutOfRangeCarried",
                     Tab2("StillCapInterval=0\r\n") + Tab3("JpegQuality=150\r\n"),
                     [](S s) {
                       // Both numbers come back as written, so code that uses the settings cannot
                       // count on the load to bring them into a range.
                       s.StillCapInterval = 0;
                       s.JpegQuality = 150;
                     }},
            LoadCase{"FlagZero", Tab2("CheckCursorCap=0\r\n"), [](S) {}},
            LoadCase{"FlagEmpty", Tab2("CheckCursorCap=\r\n"), [](S) {}},
            LoadCase{"FlagOne", Tab2("CheckCursorCap=1\r\n"), [](S s) { s.CheckCursorCap = 1; }},
            LoadCase{"FlagYes", Tab2("CheckCursorCap=yes\r\n"), [](S s) { s.CheckCursorCap = 1; }},
            LoadCase{"FlagDoubleZero", Tab2("CheckCursorCap=00\r\n"),
                     [](S s) { s.CheckCursorCap = 1; }},
            LoadCase{"TypeMinusOne", Tab3("SeqStillFileType=-1\r\n"),
                     [](S s) { s.SeqStillFileType = -1; }},
            // A folder or a prefix cut to a buffer would name another place.
            LoadCase{"TextReadWhole", Tab3("SeqStillFileDir=" + std::string(600, 'd') + "\r\n"),
                     [](S s) { s.SeqStillFileDir = std::string(600, 'd'); }},
            LoadCase{
                "LineOfMegabytes",
                Tab3("SeqStillFilePrefix=" + std::string(4 << 20, 'p') + "\r\nJpegQuality=9\r\n"),
                [](S s) {
                  // The prefix is 4 << 20, or 4194304, bytes long. The JpegQuality behind it shows
                  // that the reader finds the end of such a line and goes on to the next key.
                  s.SeqStillFilePrefix = std::string(4 << 20, 'p');
                  s.JpegQuality = 9;
                }},
            LoadCase{"BeyondThirtyTwoBitsSaturates",
                     Tab2("StillCapTarget=99999999999999999999\r\nStillCapInterval=2147483648\r\n"
                          "StillCapTimer=-2147483649\r\n") +
                         Tab3("SeqStillFileCount=2147483647\r\nJpegQuality=-2147483648\r\n"),
                     [](S s) {
                       // Numbers stop at the ends of the 32-bit range instead of wrapping:
                       // 2147483648 is one above kMax and gives kMax, -2147483649 is one below
                       // kMin and gives kMin. The second section holds the two limits themselves,
                       // which must pass unchanged.
                       s.StillCapTarget = kMax;
                       s.StillCapInterval = kMax;
                       s.StillCapTimer = kMin;
                       s.SeqStillFileCount = kMax;
                       s.JpegQuality = kMin;
                     }},
            LoadCase{"LineFeedsOnly", "[TabPage2]\nStillCapTarget=3\n[TabPage3]\nJpegQuality=50\n",
                     [](S s) {
                       s.StillCapTarget = 3;
                       s.JpegQuality = 50;
                     }},
            LoadCase{
                "CarriageReturnsOnly",
                "[TabPage2]\rStillCapTarget=3\r[TabPage3]\rJpegQuality=50\rSeqStillFilePrefix=a\r",
                [](S s) {
                  // If a lone carriage return were taken as text, the whole file would be a single
                  // line and none of these keys would be found.
                  s.StillCapTarget = 3;
                  s.JpegQuality = 50;
                  s.SeqStillFilePrefix = "a";
                }},
            LoadCase{"EachLineItsOwnEnd",
                     "[TabPage2]\rStillCapTarget=1\nStillCapTimer=7\r\n\r\rCheckCursorCap=1",
                     [](S s) {
                       // Line ends are recognised one by one, not settled by the first line. The
                       // two lone carriage returns in a row make empty lines, which do not end the
                       // section, so CheckCursorCap still belongs to it.
                       s.StillCapTarget = 1;
                       s.StillCapTimer = 7;
                       s.CheckCursorCap = 1;
                     }},
            // A byte-order mark at the start is the file's, not its first line's.
            LoadCase{"ByteOrderMark", "\xEF\xBB\xBF[TabPage2]\r\nStillCapTarget=2\r\n",
                     [](S s) { s.StillCapTarget = 2; }},
            LoadCase{"NoFinalLineEnd", Tab2("StillCapTimer=8"), [](S s) { s.StillCapTimer = 8; }},
            LoadCase{"NamesIgnoreCase", "[tabpage2]\r\nSTILLCAPTARGET=1\r\n",
                     [](S s) { s.StillCapTarget = 1; }},
            LoadCase{"KeyInTheOtherSectionIgnored", Tab3("StillCapTarget=2\r\n"), [](S) {}},
            LoadCase{"FirstOfRepeatedKeys", Tab2("StillCapTarget=1\r\nStillCapTarget=2\r\n"),
                     [](S s) { s.StillCapTarget = 1; }},
            LoadCase{"FirstOfRepeatedSections",
                     Tab2("StillCapTimer=6\r\n") + Tab2("StillCapTimer=7\r\nStillCapTarget=1\r\n"),
                     [](S s) { s.StillCapTimer = 6; }},
            LoadCase{"KeyWithoutEquals", Tab2("StillCapInterval\r\nStillCapTimer 9\r\n"), [](S) {}},
            LoadCase{"ValueAfterTheFirstEquals", Tab3("SeqStillFilePrefix=a=b\r\n"),
                     [](S s) { s.SeqStillFilePrefix = "a=b"; }},
            LoadCase{"CommentsAndOtherKeys",
                     "; written by hand\r\n[Other]\r\nStillCapTarget=2\r\n\r\n[TabPage2]\r\n"
                     ";StillCapTarget=3\r\nColour=red\r\nStillCapTarget=1\r\n",
                     [](S s) { s.StillCapTarget = 1; }},
            // One pair of enclosing quotes belongs to the file, not to the value.
            LoadCase{"QuotedFolder", Tab3("SeqStillFileDir=\"/home/me/my shots\"\r\n"),
                     [](S s) { s.SeqStillFileDir = "/home/me/my shots"; }},
            LoadCase{"QuotedNumbers", Tab2("StillCapInterval=\"7\"\r\nStillCapTimer='4'\r\n"),
                     [](S s) {
                       // The quotes must come off before the digits are read; a value that began
                       // with a quote would have no leading digit and give 0.
                       s.StillCapInterval = 7;
                       s.StillCapTimer = 4;
                     }},
            LoadCase{"QuotedFlag", Tab2("CheckCursorCap=\"0\"\r\n"), [](S) {}},
            LoadCase{"QuotesAroundNothingAreEmpty", Tab3("JpegQuality=\"\"\r\n"), [](S) {}},
            LoadCase{"QuotesKeepTheBlanksInside", Tab3("SeqStillFilePrefix= ' a ' \r\n"),
                     [](S s) { s.SeqStillFilePrefix = " a "; }},
            LoadCase{"OnlyOnePairOfQuotes", Tab3("SeqStillFilePrefix=\"'a'\"\r\n"),
                     [](S s) { s.SeqStillFilePrefix = "'a'"; }},
            LoadCase{"QuotesThatDoNotEnclose",
                     Tab3("SeqStillFilePrefix=\"a\r\nSeqStillFileDir=\"a'\r\nJpegQuality=\"\r\n"),
                     [](S s) {
                       // Quotes come off only as a matching pair, so a single opening quote or two
                       // of different kinds stay in the text. One quote is not a pair by itself:
                       // as a quality it is text without digits and gives 0, whereas two quotes
                       // are an empty value and give the default.
                       s.SeqStillFilePrefix = "\"a";
                       s.SeqStillFileDir = "\"a'";
                       s.JpegQuality = 0;
                     }},
            LoadCase{"QuotedTextReadWhole",
                     Tab3("SeqStillFileDir=\" " + std::string(600, 'd') + " \"\r\n"),
                     [](S s) { s.SeqStillFileDir = " " + std::string(600, 'd') + " "; }},
            LoadCase{"LoneCarriageReturnEndsTheValue", Tab3("SeqStillFilePrefix=ab \rcd\r\n"),
                     [](S s) { s.SeqStillFilePrefix = "ab"; }},
            LoadCase{"NulByteEndsTheValue",
                     Tab3("SeqStillFilePrefix=ab\0cd\r\nJpegQuality=\0"
                          "7\r\n"s),
                     [](S s) {
                       // The s suffix keeps the bytes behind the embedded NUL, where a plain
                       // literal would be cut there on conversion. The literal is split before the
                       // 7 because \07 would be one octal escape. A NUL right after the equals
                       // sign leaves an empty value, hence the default 75.
                       s.SeqStillFilePrefix = "ab";
                       s.JpegQuality = 75;
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsLoadMissing, NoFileGivesTheDefaults) {
  TempDir dir;
  EXPECT_EQ(LoadSettings(dir / "Glimmerbox.ini"), StartDefaults());
  // Unlike a missing file, a folder can be opened for reading on Linux and fails only when read,
  // so this can take another way through the loader.
  EXPECT_EQ(LoadSettings(dir.path().string()), StartDefaults()) << "a folder in the file's place";
}

TEST(SettingsLoadMissing, RandomBytesGiveDefinedValuesAndSurviveASave) {
  // A fixed seed gives the same bytes in each run, so a failing round can be repeated.
  std::mt19937 random(20261218);
  for (int round = 0; round < 20; ++round) {
    // In 65536 random bytes a given byte value turns up about 256 times, so line ends, NULs,
    // brackets and equals signs all occur in odd places.
    std::string bytes(64 * 1024, '\0');
    for (char& c : bytes)
      c = static_cast<char>(random());
    TempDir dir;
    WriteBytes(dir / "Glimmerbox.ini", bytes);
    CaptureSettings loaded = LoadSettings(dir / "Glimmerbox.ini");
    ASSERT_TRUE(SaveSettings(loaded, dir / "Glimmerbox.ini"));
    // Random bytes hold no header of ours, so both sections go after every byte of the old file.
    std::string saved = ReadBytes(dir / "Glimmerbox.ini");
    // The old bytes must stand unchanged at the front of the new file, even though they make no
    // sense as settings.
    ASSERT_EQ(saved.compare(0, bytes.size(), bytes), 0) << "round " << round;
    // What was saved came from the first load, so defaults here show two things: the random bytes
    // set nothing, and the sections added behind them can be read.
    EXPECT_EQ(LoadSettings(dir / "Glimmerbox.ini"), StartDefaults());
  }
}

}  // namespace
