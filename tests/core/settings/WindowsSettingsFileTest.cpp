#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/settings/ProfileStorage.h"
#include "core/settings/SettingsStore.h"
#include "support/StartDefaults.h"
#include "support/TempDir.h"
#include "support/WindowsFixtures.h"

namespace {

// A folder's name in Japanese, in the code page of a Japanese system: two of its characters end
// in the byte of the backslash, which a reader of bytes would take for a separator.
const std::string kFolderUtf8 = "C:\\ソフト\\表計算";
const std::string kFolderCp932 =
    "C:\x5C"
    "\x83"
    "\x5C"
    "\x83"
    "t\x83"
    "g\x5C"
    "\x95"
    "\x5C"
    "\x8C"
    "v\x8E"
    "Z";

std::string Sequential(const std::string& folder) {
  return "[TabPage3]\r\nSeqStillFileDir=" + folder + "\r\nSeqStillFilePrefix=p\r\n";
}

// The settings file is in the system's ANSI code page, as the system's profile functions keep it:
// what they wrote reads the same, and a save writes it so again. A name that the code page cannot
// hold is kept whole, in UTF-8 behind its mark, and read back as it was.
struct CodePageCase {
  const char* name;
  std::string folder;     // as the program keeps it
  std::string fileBytes;  // as the file holds it after a save
};

void PrintTo(const CodePageCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingsCodePage : public ::testing::TestWithParam<CodePageCase> {};

TEST_P(SettingsCodePage, ReadAndSavedInTheSystemsCodePage) {
  if (::GetACP() != 932) GTEST_SKIP() << "runs where the system's code page is Japanese";
  const CodePageCase& c = GetParam();
  TempDir dir;
  const AskedLinksRemoved links;
  const std::string path = dir / "Glimmerbox.ini";
  CaptureSettings settings = StartDefaults();
  settings.SeqStillFileDir = c.folder;
  settings.SeqStillFilePrefix = "p";
  ASSERT_TRUE(SaveSettings(settings, path));
  const std::string saved = ReadBytes(path);
  EXPECT_NE(saved.find("SeqStillFileDir=" + c.fileBytes + "\r\n"), std::string::npos) << saved;
  EXPECT_EQ(LoadSettings(path).SeqStillFileDir, c.folder);
}

INSTANTIATE_TEST_SUITE_P(Folders, SettingsCodePage,
                         ::testing::Values(CodePageCase{"Japanese", kFolderUtf8, kFolderCp932},
                                           CodePageCase{"Plain", "D:\\shots", "D:\\shots"},
                                           CodePageCase{"BeyondTheCodePage", "C:\\Café\\사진",
                                                        "C:\\Café\\사진"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsCodePage, AFileInTheCodePageReadsAsWritten) {
  if (::GetACP() != 932) GTEST_SKIP() << "runs where the system's code page is Japanese";
  TempDir dir;
  const AskedLinksRemoved links;
  WriteBytes(dir / "Glimmerbox.ini", Sequential(kFolderCp932));
  EXPECT_EQ(LoadSettings(dir / "Glimmerbox.ini").SeqStillFileDir, kFolderUtf8);
}

TEST(SettingsCodePage, OnlyAFileBeyondTheCodePageBearsTheMark) {
  if (::GetACP() != 932) GTEST_SKIP() << "runs where the system's code page is Japanese";
  TempDir dir;
  const AskedLinksRemoved links;
  CaptureSettings settings = StartDefaults();
  settings.SeqStillFileDir = kFolderUtf8;
  ASSERT_TRUE(SaveSettings(settings, dir / "Glimmerbox.ini"));
  EXPECT_FALSE(ReadBytes(dir / "Glimmerbox.ini").starts_with("\xEF\xBB\xBF"));
  settings.SeqStillFileDir = "C:\\Café";
  ASSERT_TRUE(SaveSettings(settings, dir / "Glimmerbox.ini"));
  EXPECT_TRUE(ReadBytes(dir / "Glimmerbox.ini").starts_with("\xEF\xBB\xBF"));
}

// What stands in the settings file's place, or holds it, and keeps a save from replacing it: the
// save says so, and what was there stays as it was, with no temporary file left beside it.
struct RefusedCase {
  const char* name;
  std::function<void(const TempDir&)> plant;
  std::function<bool(const TempDir&)> unchanged;
  bool heldOpen = false;
  HeldOpen::Share share = HeldOpen::Share::Read;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.name;
}

const std::string kOld = "[TabPage2]\r\nStillCapTarget=2\r\n";

class SettingsSaveRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(SettingsSaveRefused, LeavesWhatIsThere) {
  const RefusedCase& c = GetParam();
  TempDir dir;
  const AskedLinksRemoved links;
  c.plant(dir);
  std::optional<HeldOpen> holder;
  if (c.heldOpen) {
    holder.emplace(dir / "Glimmerbox.ini", c.share);
    ASSERT_TRUE(holder->Held());
  }
  EXPECT_FALSE(SaveSettings(StartDefaults(), dir / "Glimmerbox.ini"));
  holder.reset();
  EXPECT_TRUE(c.unchanged(dir));
  for (const std::string& name : NamesIn(dir.path().string()))
    EXPECT_EQ(name.find(".saving-"), std::string::npos) << name;
  SetReadOnly(dir / "Glimmerbox.ini", false);
}

INSTANTIATE_TEST_SUITE_P(
    Places, SettingsSaveRefused,
    ::testing::Values(
        RefusedCase{"ReadOnlyAttribute",
                    [](const TempDir& dir) {
                      WriteBytes(dir / "Glimmerbox.ini", kOld);
                      SetReadOnly(dir / "Glimmerbox.ini", true);
                    },
                    [](const TempDir& dir) { return ReadBytes(dir / "Glimmerbox.ini") == kOld; }},
        RefusedCase{"JunctionInItsPlace",
                    [](const TempDir& dir) {
                      MakeFolder(dir / "elsewhere");
                      WriteBytes(dir / "elsewhere/x", "x");
                      ASSERT_TRUE(MakeJunction(dir / "Glimmerbox.ini", dir / "elsewhere"));
                    },
                    [](const TempDir& dir) {
                      return NamesIn(dir / "elsewhere") == std::vector<std::string>{"x"} &&
                             IsThere(dir / "Glimmerbox.ini/x");
                    }},
        RefusedCase{"HeldOpenForReading",
                    [](const TempDir& dir) { WriteBytes(dir / "Glimmerbox.ini", kOld); },
                    [](const TempDir& dir) { return ReadBytes(dir / "Glimmerbox.ini") == kOld; },
                    true, HeldOpen::Share::Read},
        RefusedCase{"HeldOpenAlone",
                    [](const TempDir& dir) { WriteBytes(dir / "Glimmerbox.ini", kOld); },
                    [](const TempDir& dir) { return ReadBytes(dir / "Glimmerbox.ini") == kOld; },
                    true, HeldOpen::Share::Nothing}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that another program holds open alone cannot be read: the start takes the defaults,
// and the file is left to its holder.
TEST(SettingsLoadHeld, AFileHeldAloneGivesTheDefaults) {
  TempDir dir;
  const AskedLinksRemoved links;
  WriteBytes(dir / "Glimmerbox.ini", kOld);
  const HeldOpen holder(dir / "Glimmerbox.ini", HeldOpen::Share::Nothing);
  ASSERT_TRUE(holder.Held());
  EXPECT_EQ(ReadProfile(dir / "Glimmerbox.ini").outcome, ProfileRead::Outcome::Refused);
}

// A settings folder deeper than 260 characters is made, saved in and read back.
TEST(SettingsLongPath, SavedAndReadBeyond260Characters) {
  TempDir dir;
  const AskedLinksRemoved links;
  std::string folder = dir.path().string();
  for (int i = 0; i < 3; ++i)
    folder += "\\" + std::string(100, static_cast<char>('a' + i));
  const std::string path = folder + "\\Glimmerbox.ini";
  ASSERT_GT(path.size(), 260u);
  CaptureSettings settings = StartDefaults();
  settings.SeqStillFileCount = 42;
  ASSERT_TRUE(SaveSettings(settings, path));
  EXPECT_TRUE(IsThere(path));
  EXPECT_EQ(LoadSettings(path).SeqStillFileCount, 42);
  ASSERT_TRUE(SaveCounter(43, path));
  EXPECT_NE(ReadAt(path).value_or("").find("SeqStillFileCount=43"), std::string::npos);
}

// What a killed save left is removed at the next start; a save under way, which holds its file
// open, keeps it.
TEST(SettingsStaleTemporaries, RemovedUnlessHeld) {
  TempDir dir;
  const AskedLinksRemoved links;
  const std::string path = dir / "Glimmerbox.ini";
  WriteBytes(path, kOld);
  WriteBytes(path + ".saving-Ab12cd", "killed");
  WriteBytes(path + ".saving-Held00", "under way");
  WriteBytes(path + ".saving-toolong1", "not ours");
  const HeldOpen underWay(path + ".saving-Held00", HeldOpen::Share::Read);
  ASSERT_TRUE(underWay.Held());
  RemoveStaleTemporaries(path);
  EXPECT_FALSE(IsThere(path + ".saving-Ab12cd"));
  EXPECT_TRUE(IsThere(path + ".saving-Held00"));
  EXPECT_TRUE(IsThere(path + ".saving-toolong1"));
  EXPECT_EQ(ReadBytes(path), kOld);
}

}  // namespace
