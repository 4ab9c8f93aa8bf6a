/*
 * Saves settings and checks the exact bytes left in the file, and in part whether a load gives the
 * same settings back. In the first table a save merges its keys into a file's existing text, so a
 * row gives the bytes before, a change to the defaults and the bytes after. The second table puts
 * one text in both text settings to check when quotes are added. The plain tests cover refused
 * saves, new folders and the file mode, a process killed while saving, and the counter chosen when
 * another run has written the file.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "core/settings/SettingsStore.h"
#include "support/StartDefaults.h"
#include "support/TempDir.h"

namespace {

// The layout of a new file: two headers and eleven keys, in this order, with \r\n ends. Rows below
// cut pieces out of it with find and substr, so a name they search for must occur in it only once.
const std::string kDefaultFile =
    "[TabPage2]\r\nStillCapTarget=0\r\nStillCapInterval=10\r\nStillCapTimer=5\r\n"
    "CheckCursorCap=0\r\n[TabPage3]\r\nCheckSeqStillFile=0\r\nSeqStillFileDir=\r\n"
    "CheckStillFileSubDir=0\r\nSeqStillFilePrefix=\r\nSeqStillFileCount=0\r\n"
    "SeqStillFileType=0\r\nJpegQuality=75\r\n";

struct SaveCase {
  const char* name;
  // An empty string is a file of zero bytes, which is a different case from no file.
  std::optional<std::string> before;             // the file's bytes before the save; none: no file
  // The save starts from the defaults, not from what the file holds, so a key the row leaves alone
  // is written back as its default: JpegQuality=33 becomes 75 in OtherLinesKeptByteForByte.
  std::function<void(CaptureSettings&)> change;  // applied to the defaults
  std::string after;
};

void PrintTo(const SaveCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingsSave : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SettingsSave, WritesExactlyTheseBytes) {
  TempDir dir;
  const std::string path = dir / "Glimmerbox.ini";
  // Without bytes nothing is written, so SaveSettings meets a path where no file exists.
  if (GetParam().before) WriteBytes(path, *GetParam().before);
  CaptureSettings settings = StartDefaults();
  GetParam().change(settings);
  ASSERT_TRUE(SaveSettings(settings, path));
  EXPECT_EQ(ReadBytes(path), GetParam().after);
}

using S = CaptureSettings&;

// Missing keys go behind the last line of their section that is not blank, and a missing section
// goes to the end of the file. Of repeated keys the first is rewritten, the one a load reads.
// Flags are written as 0 or 1, so 7 and -4 both become 1, while other numbers keep their value. An
// added line that would end in a lone \r before a bare \n gets \r\n instead, as CheckCursorCap
// does in LoneCarriageReturnNeverJoinsTheNextLineFeed; otherwise the two characters would merge
// into one line end and the blank line would vanish.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsSave,
    ::testing::Values(
        SaveCase{"NoFileGivesTheThirteenLines", std::nullopt, [](S) {}, kDefaultFile},
        SaveCase{"EmptyFile", "", [](S) {}, kDefaultFile},
        SaveCase{"SavingTwiceChangesNothing", kDefaultFile, [](S) {}, kDefaultFile},
        SaveCase{"ValuesInTheirPlaces", kDefaultFile,
                 [](S s) { s = {3, 60, 10, 7, 1, "/tmp/シ ョット", -4, "p=q", 999999, -1, -5}; },
                 "[TabPage2]\r\nStillCapTarget=3\r\nStillCapInterval=60\r\nStillCapTimer=10\r\n"
                 "CheckCursorCap=1\r\n[TabPage3]\r\nCheckSeqStillFile=1\r\n"
                 "SeqStillFileDir=/tmp/シ ョット\r\nCheckStillFileSubDir=1\r\n"
                 "SeqStillFilePrefix=p=q\r\nSeqStillFileCount=999999\r\nSeqStillFileType=-1\r\n"
                 "JpegQuality=-5\r\n"},
        SaveCase{"OtherLinesKeptByteForByte",
                 "; hand-written\n[Window]\nx = 5\n\n[tabpage2]\r\n  stillcaptarget = 2 \r\n"
                 "Extra=keep me\r\n\r\n[TabPage3]\r\n#JpegQuality=1\r\nJpegQuality=33\r\n"
                 "\r\n[Tail]\r\nz=1",
                 [](S s) { s.StillCapTarget = 1; },
                 // Added lines end as the file's first line does; a replaced one keeps its end.
                 "; hand-written\n[Window]\nx = 5\n\n[tabpage2]\r\nStillCapTarget=1\r\n"
                 "Extra=keep me\r\nStillCapInterval=10\nStillCapTimer=5\nCheckCursorCap=0\n"
                 "\r\n[TabPage3]\r\n#JpegQuality=1\r\nJpegQuality=75\r\nCheckSeqStillFile=0\n"
                 "SeqStillFileDir=\nCheckStillFileSubDir=0\nSeqStillFilePrefix=\n"
                 "SeqStillFileCount=0\nSeqStillFileType=0\n\r\n[Tail]\r\nz=1"},
        SaveCase{"MissingSectionGoesAfterALastLineWithoutEnd", "[TabPage2]\nStillCapTimer=9",
                 [](S s) { s.StillCapTimer = 9; },
                 "[TabPage2]\nStillCapTimer=9\nStillCapTarget=0\nStillCapInterval=10\n"
                 "CheckCursorCap=0\n[TabPage3]\nCheckSeqStillFile=0\nSeqStillFileDir=\n"
                 "CheckStillFileSubDir=0\nSeqStillFilePrefix=\nSeqStillFileCount=0\n"
                 "SeqStillFileType=0\nJpegQuality=75\n"},
        // Each file keeps its own line ends: its keys are rewritten in their places, the missing
        // ones added with the file's line end.
        SaveCase{"LineFeedsOnly", "[TabPage2]\nStillCapTarget=2\n[TabPage3]\nJpegQuality=33\n",
                 [](S s) {
                   // These repeat what the file already holds. Without them the save would write
                   // the defaults 0 and 75 over 2 and 33.
                   s.StillCapTarget = 2;
                   s.JpegQuality = 33;
                 },
                 "[TabPage2]\nStillCapTarget=2\nStillCapInterval=10\nStillCapTimer=5\n"
                 "CheckCursorCap=0\n[TabPage3]\nJpegQuality=33\nCheckSeqStillFile=0\n"
                 "SeqStillFileDir=\nCheckStillFileSubDir=0\nSeqStillFilePrefix=\n"
                 "SeqStillFileCount=0\nSeqStillFileType=0\n"},
        SaveCase{"CarriageReturnsOnly",
                 "[TabPage2]\rStillCapTarget=2\r[TabPage3]\rJpegQuality=33\r",
                 [](S s) {
                   // Both values differ from the file's, so the save has to replace lines that end
                   // in a lone \r and not just add some.
                   s.StillCapTarget = 1;
                   s.JpegQuality = 34;
                 },
                 "[TabPage2]\rStillCapTarget=1\rStillCapInterval=10\rStillCapTimer=5\r"
                 "CheckCursorCap=0\r[TabPage3]\rJpegQuality=34\rCheckSeqStillFile=0\r"
                 "SeqStillFileDir=\rCheckStillFileSubDir=0\rSeqStillFilePrefix=\r"
                 "SeqStillFileCount=0\rSeqStillFileType=0\r"},
        SaveCase{"EachReplacedLineKeepsItsEnd",
                 "[TabPage2]\r\nStillCapTarget=0\nStillCapInterval=10\rStillCapTimer=5",
                 [](S s) {
                   // The replaced lines end in \n, in \r and in nothing. The first two keep their
                   // ends; the third needs one because CheckCursorCap follows it, and takes the
                   // \r\n of the file's first line.
                   s.StillCapTarget = 1;
                   s.StillCapInterval = 2;
                   s.StillCapTimer = 3;
                 },
                 "[TabPage2]\r\nStillCapTarget=1\nStillCapInterval=2\rStillCapTimer=3\r\n"
                 "CheckCursorCap=0\r\n" +
                     kDefaultFile.substr(kDefaultFile.find("[TabPage3]"))},
        SaveCase{"LoneCarriageReturnNeverJoinsTheNextLineFeed", "[TabPage2]\rStillCapTarget=1\n\n",
                 [](S s) { s.StillCapTarget = 1; },
                 "[TabPage2]\rStillCapTarget=1\nStillCapInterval=10\rStillCapTimer=5\r"
                 "CheckCursorCap=0\r\n\n[TabPage3]\rCheckSeqStillFile=0\rSeqStillFileDir=\r"
                 "CheckStillFileSubDir=0\rSeqStillFilePrefix=\rSeqStillFileCount=0\r"
                 "SeqStillFileType=0\rJpegQuality=75\r"},
        SaveCase{"ByteOrderMarkKept", "\xEF\xBB\xBF" + kDefaultFile, [](S s) { s.JpegQuality = 1; },
                 "\xEF\xBB\xBF" + kDefaultFile.substr(0, kDefaultFile.find("JpegQuality")) +
                     "JpegQuality=1\r\n"},
        SaveCase{"ByteOrderMarkAlone", "\xEF\xBB\xBF", [](S) {}, "\xEF\xBB\xBF" + kDefaultFile},
        SaveCase{"RepeatedKeyOnlyTheFirstReplaced",
                 kDefaultFile + "[TabPage2]\r\nStillCapTimer=4\r\n",
                 [](S s) { s.StillCapTimer = 6; },
                 "[TabPage2]\r\nStillCapTarget=0\r\nStillCapInterval=10\r\nStillCapTimer=6\r\n" +
                     kDefaultFile.substr(kDefaultFile.find("CheckCursorCap")) +
                     "[TabPage2]\r\nStillCapTimer=4\r\n"},
        // Quotes in the file are not the value's: it is written back as held, without them.
        SaveCase{"QuotedValueWrittenWithout",
                 "[TabPage3]\r\nSeqStillFileDir=\"/home/me/my shots\"\r\nJpegQuality='75'\r\n",
                 [](S s) { s.SeqStillFileDir = "/home/me/my shots"; },
                 "[TabPage3]\r\nSeqStillFileDir=/home/me/my shots\r\nJpegQuality=75\r\n"
                 "CheckSeqStillFile=0\r\nCheckStillFileSubDir=0\r\nSeqStillFilePrefix=\r\n"
                 "SeqStillFileCount=0\r\nSeqStillFileType=0\r\n[TabPage2]\r\n"
                 "StillCapTarget=0\r\nStillCapInterval=10\r\nStillCapTimer=5\r\n"
                 "CheckCursorCap=0\r\n"},
        SaveCase{"LineBreakInATextEndsIt", kDefaultFile,
                 [](S s) { s.SeqStillFilePrefix = "a\r\n[TabPage2]\r\nStillCapTarget=3"; },
                 [] {
                   // Only the a may reach the file, since the rest of the text would be read back
                   // as a section header and a key. SeqStillFilePrefix= is 19 characters long, so
                   // the replace, which removes nothing, inserts the a right behind the equals
                   // sign.
                   std::string f = kDefaultFile;
                   f.replace(f.find("SeqStillFilePrefix=") + 19, 0, "a");
                   return f;
                 }()}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder or a prefix comes back from the file as it was saved: in double quotes where a read
// would take something off it, as it stands otherwise.
struct TextCase {
  const char* name;
  // Goes into the folder and the prefix alike, so both must follow the same quoting rule.
  std::string value;
  std::string written;  // what follows the key's "="
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingsSaveText : public ::testing::TestWithParam<TextCase> {};

// The bytes and the load are both checked. A load alone would also pass if a save put quotes round
// plain text, and the bytes alone would not show that a load takes off the right ones.
TEST_P(SettingsSaveText, ComesBackAsSaved) {
  TempDir dir;
  const std::string path = dir / "Glimmerbox.ini";
  CaptureSettings settings = StartDefaults();
  settings.SeqStillFileDir = settings.SeqStillFilePrefix = GetParam().value;
  ASSERT_TRUE(SaveSettings(settings, path));
  const std::string saved = ReadBytes(path);
  // The line ends on both sides pin the match to a whole line, so a value with extra quotes or
  // blanks is not found. They can be \r\n because the file is new.
  for (const char* key : {"SeqStillFileDir=", "SeqStillFilePrefix="})
    EXPECT_NE(saved.find("\r\n" + std::string(key) + GetParam().written + "\r\n"),
              std::string::npos)
        << saved;
  EXPECT_EQ(LoadSettings(path), settings);
}

// Quotes are added where a load would remove something: a blank or tab at either end, or a
// matching pair round the text. Quotes inside are not escaped, because a load takes off only the
// outer pair: "a" is written as ""a"" and comes back as "a". A single quote or an unmatched pair
// loses nothing in a load and is written as it stands.
INSTANTIATE_TEST_SUITE_P(
    Texts, SettingsSaveText,
    ::testing::Values(TextCase{"Plain", "img", "img"}, TextCase{"Empty", "", ""},
                      TextCase{"BlanksInside", "my shots", "my shots"},
                      TextCase{"BlanksAtBothEnds", " img ", "\" img \""},
                      TextCase{"TabFirst", "\timg", "\"\timg\""},
                      TextCase{"BlankLast", "/tmp/shots ", "\"/tmp/shots \""},
                      TextCase{"BlanksOnly", " \t ", "\" \t \""},
                      TextCase{"InDoubleQuotes", "\"a\"", "\"\"a\"\""},
                      TextCase{"InSingleQuotes", "'a b'", "\"'a b'\""},
                      TextCase{"TwoDoubleQuotes", "\"\"", "\"\"\"\""},
                      TextCase{"OneDoubleQuote", "\"", "\""},
                      TextCase{"QuotesThatDoNotMatch", "\"a'", "\"a'"},
                      TextCase{"QuoteFirstOnly", "'a", "'a"},
                      TextCase{"QuoteInside", "a\"b", "a\"b"},
                      TextCase{"QuotedWithBlanksOutside", " 'a' ", "\" 'a' \""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsSaveFailure, RefusesReadOnlyFileAndLeavesIt) {
  TempDir dir;
  const std::string path = dir / "Glimmerbox.ini";
  WriteBytes(path, "[TabPage2]\r\nStillCapTarget=2\r\n");
  // On POSIX systems a rename can replace a file that is itself read-only, because only the
  // folder's permissions count. A save that swaps in a new file must therefore look at this mode
  // itself to refuse.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  EXPECT_FALSE(SaveSettings(StartDefaults(), path));
  EXPECT_EQ(ReadBytes(path), "[TabPage2]\r\nStillCapTarget=2\r\n");
}

TEST(SettingsSaveFailure, FolderThatCannotExist) {
  TempDir dir;
  WriteBytes(dir / "file", "x");
  // The path leads through a regular file, so no folder can be created below it. The save must
  // report this by returning false, and the file in the way keeps its content.
  EXPECT_FALSE(SaveSettings(StartDefaults(), dir / "file/glimmerbox/Glimmerbox.ini"));
  // The kernel does not let programs create folders in /proc, not even as root.
  EXPECT_FALSE(SaveSettings(StartDefaults(), "/proc/glimmerbox/Glimmerbox.ini"));
  EXPECT_EQ(ReadBytes(dir / "file"), "x");
}

TEST(SettingsSave, CreatesMissingFoldersAndKeepsTheFileMode) {
  TempDir dir;
  // Neither of the two folders exists yet, so the save has to create both levels.
  const std::string path = dir / "config/glimmerbox/Glimmerbox.ini";
  ASSERT_TRUE(SaveSettings(StartDefaults(), path));
  EXPECT_EQ(ReadBytes(path), kDefaultFile);

  // The second save meets an existing file and must carry its mode over; a newly created
  // replacement would otherwise have whatever mode it was created with.
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  ASSERT_TRUE(SaveSettings(StartDefaults(), path));
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // A default-constructed directory iterator is the end, so the distance is the number of entries
  // in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "config/glimmerbox"),
                          std::filesystem::directory_iterator()),
            1)
      << "no temporary file is left behind";
}

// A process killed at any moment of its saves leaves either the old file or the new one.
TEST(SettingsSave, KillDuringSaveLeavesOneWholeFile) {
  TempDir dir;
  const std::string path = dir / "Glimmerbox.ini";
  // A large section of someone else's makes each save long enough to be cut in the middle.
  WriteBytes(path, "[Large]\r\n" + std::string(8 << 20, 'x') + "\r\n");
  CaptureSettings a = StartDefaults(), b = StartDefaults();
  a.SeqStillFilePrefix = "first";
  b.SeqStillFilePrefix = "second";
  // Saving b and then a gives the two reference contents and leaves a's in the file. Later saves
  // change only the prefix line, so a whole file must equal one of the two.
  ASSERT_TRUE(SaveSettings(b, path));
  const std::string bytesB = ReadBytes(path);
  ASSERT_TRUE(SaveSettings(a, path));
  const std::string bytesA = ReadBytes(path);

  // The seed fixes the waiting times, but not the point of a save at which a kill lands.
  std::mt19937 random(7);
  for (int round = 0; round < 15; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child writes b and a in turn, starting with b, so the content changes with each
    // completed save. It never leaves this loop and so cannot return into the test runner and run
    // the remaining tests a second time.
    if (child == 0) {
      for (int i = 0;; ++i)
        SaveSettings(i % 2 ? a : b, path);
    }
    // The wait is 2000 to 31999 microseconds, which spreads the kills over different moments of
    // the saves.
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 30000));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The child has been waited for by now, so nothing writes to the file while it is read.
    std::string now = ReadBytes(path);
    // A plain comparison lets a failure print just the size instead of megabytes of content.
    ASSERT_TRUE(now == bytesA || now == bytesB) << "round " << round << ": " << now.size();
  }
}

// Another copy of the program on the same file saved its counter meanwhile: the save never goes
// back behind it, while a counter that nobody else saved is ours to set, lower too.
TEST(SettingsSave, TheCounterNeverGoesBackBehindAnotherRunsSave) {
  // A file that still holds the loaded number means nobody else saved, so ours stands, even when
  // lower: 5 in the file, 5 loaded and 3 ours give 3. If the file holds another number, the larger
  // of it and ours is taken: 20 against 10 gives 20, 7 against 10 gives 10. Without a file ours is
  // used.
  struct {
    const char* name;
    std::optional<int32_t> inTheFile;  // none: no file
    int32_t ours, loaded, saved;
  } cases[] = {
      {"nobody else saved", 5, 10, 5, 10},
      {"nobody else saved, lowered here", 5, 3, 5, 3},
      {"another run saved one further on", 20, 10, 5, 20},
      {"another run saved one behind", 7, 10, 5, 10},
      {"no file", std::nullopt, 10, 5, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for each case keeps the file of an earlier one away from the case that needs none.
    TempDir dir;
    const std::string path = dir / "Glimmerbox.ini";
    if (c.inTheFile)
      WriteBytes(path, "[TabPage3]\r\nSeqStillFileCount=" + std::to_string(*c.inTheFile) + "\r\n");
    // CounterToSave gets the path, not the number in the file, and the test checks only the number
    // it chooses; nothing is saved here.
    EXPECT_EQ(CounterToSave(c.ours, c.loaded, path), c.saved);
  }
}

}  // namespace
