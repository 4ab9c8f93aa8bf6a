/*
 * Runs picture writing against a real temporary folder on Windows, with read-only files, files
 * held open, junctions and paths beyond 260 characters. One table of cases drives the main test: a
 * case plants its files, a write goes through Opened, Write, Close and Install, and the folder is
 * then compared with what the case expects. The order there matters: a file is planted before it
 * is held, held until Install has answered, and released before it is read back. The other tests
 * cover making deep folders, clearing left temporaries and copying a file that was stamped
 * earlier.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "core/image/FolderTree.h"
#include "core/image/OutputFile.h"
#include "support/TempDir.h"
#include "support/WindowsFixtures.h"

namespace {

// What a picture's write meets on Windows, and what it leaves: the picture in its place, or what
// was there as it was; never a temporary file.
struct PlaceCase {
  // Also the suffix of the test's name, so it must be unique in the table and hold only characters
  // that GoogleTest accepts there.
  const char* name;
  std::function<void(const TempDir&)> plant;
  std::string path;  // under the test's folder
  OutputName kind;
  int installed;                       // Install's answer; -1: not even opened
  std::optional<std::string> holding;  // the file held open by another process meanwhile
  // Relative to the test's folder; empty means at the path itself. It is set where a junction
  // leads the write to another place.
  std::string written = "";            // where the picture is found afterwards, when installed
  // Judges what was planted once the write is over; the default has nothing to compare.
  std::function<bool(const TempDir&)> unchanged = [](const TempDir&) { return true; };
  HeldOpen::Share share = HeldOpen::Share::Read;
};

// GoogleTest finds this by argument lookup and shows the case's name instead of its raw bytes.
void PrintTo(const PlaceCase& c, std::ostream* os) {
  *os << c.name;
}

const std::string kOld = "old picture";
const std::string kNew = "new picture";

// Three nested names of 100 characters, of p, q and r. With their separators they add 303
// characters, so the path passes 260 however short the temporary folder's own path is, while no
// single name is too long for the file system.
std::string Deep(const TempDir& dir) {
  std::string folder = dir.path().string();
  for (int i = 0; i < 3; ++i)
    folder += "\\" + std::string(100, static_cast<char>('p' + i));
  return folder;
}

class OutputPlaces : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(OutputPlaces, WhatTheWriteMeets) {
  const PlaceCase& c = GetParam();
  TempDir dir;
  const AskedLinksRemoved links;
  c.plant(dir);
  // The marker is six characters long, so substr(6) leaves the rest with its leading backslash:
  // "\p000001.png" is appended to the deep folder.
  const std::string path = c.path.starts_with("<deep>") ? Deep(dir) + c.path.substr(6)
                                                        : dir.path().string() + "\\" + c.path;
  std::optional<HeldOpen> holder;
  if (c.holding) {
    // Opened after planting, since the file must exist, and kept open until Install has answered.
    holder.emplace(dir / *c.holding, c.share);
    ASSERT_TRUE(holder->Held());
  }
  {
    // The inner scope destroys the file object before the folder is listed, so the search for
    // temporaries also sees the state after its destructor.
    OutputFile file(path.c_str(), c.kind);
    if (c.installed < 0) {
      EXPECT_FALSE(file.Opened());
    } else {
      ASSERT_TRUE(file.Opened());
      ASSERT_TRUE(file.Write(kNew));
      ASSERT_TRUE(file.Close());
      EXPECT_EQ(file.Install(), c.installed);
    }
  }
  // Released before the checks below read the file: in HeldOpenAlone the holder shares nothing,
  // and kOldKept could not open old.png.
  holder.reset();
  if (c.installed == 1) {
    const std::string found = c.written.empty() ? path : dir / c.written;
    EXPECT_EQ(ReadAt(found), kNew) << found;
  }
  EXPECT_TRUE(c.unchanged(dir));
  for (const std::string& name : NamesIn(dir.path().string()))
    EXPECT_FALSE(name.starts_with(".glimmerbox.saving-")) << name;
  // Windows refuses to delete a read-only file, so the attribute is cleared before the temporary
  // folder goes.
  SetReadOnly(dir / "old.png", false);
}

const auto kOldPicture = [](const TempDir& dir) { WriteBytes(dir / "old.png", kOld); };
const auto kOldKept = [](const TempDir& dir) { return ReadBytes(dir / "old.png") == kOld; };

INSTANTIATE_TEST_SUITE_P(
    Places, OutputPlaces,
    ::testing::Values(
        PlaceCase{"NewName", [](const TempDir&) {}, "new.png", OutputName::Generated, 1, {}},
        PlaceCase{"ChosenReplaces", kOldPicture, "old.png", OutputName::Chosen, 1, {}},
        PlaceCase{"ReadOnlyAttribute",
                  [](const TempDir& dir) {
                    // The bytes go in first, as a file already marked read-only could not be
                    // opened for writing.
                    WriteBytes(dir / "old.png", kOld);
                    SetReadOnly(dir / "old.png", true);
                  },
                  "old.png",
                  OutputName::Chosen,
                  -1,
                  {},
                  "",
                  kOldKept},
        PlaceCase{"HeldOpenForReading", kOldPicture, "old.png", OutputName::Chosen, 0, "old.png",
                  "", kOldKept},
        PlaceCase{"HeldOpenAlone", kOldPicture, "old.png", OutputName::Chosen, 0, "old.png", "",
                  kOldKept, HeldOpen::Share::Nothing},
        PlaceCase{"GeneratedNameTaken",
                  kOldPicture,
                  "old.png",
                  OutputName::Generated,
                  -1,
                  {},
                  "",
                  kOldKept},
        // A thousands folder is the program's own: a junction in its place leads elsewhere.
        PlaceCase{"JunctionForTheThousandsFolder",
                  [](const TempDir& dir) {
                    // The target stays empty if the write is refused, which is what the last entry
                    // of this case checks.
                    MakeFolder(dir / "elsewhere");
                    ASSERT_TRUE(MakeJunction(dir / "000K", dir / "elsewhere"));
                  },
                  "000K\\p000001.png",
                  OutputName::GeneratedWithFolder,
                  -1,
                  {},
                  "",
                  [](const TempDir& dir) { return NamesIn(dir / "elsewhere").empty(); }},
        // The folders that the user chose are followed, junctions too.
        PlaceCase{"JunctionForAChosenFolder",
                  [](const TempDir& dir) {
                    MakeFolder(dir / "elsewhere");
                    ASSERT_TRUE(MakeJunction(dir / "mine", dir / "elsewhere"));
                  },
                  "mine\\shot.png",
                  OutputName::Chosen,
                  1,
                  {},
                  "elsewhere\\shot.png"},
        PlaceCase{"JunctionAboveTheThousandsFolder",
                  [](const TempDir& dir) {
                    // Here 000K is a real folder and only its parent is a junction, so the same
                    // kind of name that is refused above is written, and found under elsewhere.
                    MakeFolder(dir / "elsewhere");
                    MakeFolder(dir / "elsewhere\\000K");
                    ASSERT_TRUE(MakeJunction(dir / "mine", dir / "elsewhere"));
                  },
                  "mine\\000K\\p000001.png",
                  OutputName::GeneratedWithFolder,
                  1,
                  {},
                  "elsewhere\\000K\\p000001.png"},
        PlaceCase{"Beyond260Characters",
                  [](const TempDir& dir) { ASSERT_EQ(CreateDirectoryTree(Deep(dir)), 1); },
                  "<deep>\\p000001.png",
                  OutputName::Generated,
                  1,
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A thousands folder deeper than 260 characters is made with its parents.
TEST(OutputFolders, MadeBeyond260Characters) {
  TempDir dir;
  const AskedLinksRemoved links;
  const std::string folder = Deep(dir) + "\\000K";
  // Keeps the test honest: with a shorter path it would pass without meeting the limit.
  ASSERT_GT(folder.size(), 260u);
  EXPECT_EQ(CreateDirectoryTree(folder), 1);
  EXPECT_EQ(::GetFileAttributesW(Long(folder).c_str()) & FILE_ATTRIBUTE_DIRECTORY,
            static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(CreateDirectoryTree(folder), 1) << "present already";
  WriteBytes(dir / "file", "x");
  EXPECT_EQ(CreateDirectoryTree(dir / "file\\below"), 0) << "nothing can be made below a file";
}

// What killed writes left is removed; a write under way, whose file another process holds, and
// names not of ours are kept.
TEST(OutputTemporaries, RemovedUnlessHeld) {
  TempDir dir;
  const AskedLinksRemoved links;
  WriteBytes(dir / ".glimmerbox.saving-Ab12cd", "killed");
  WriteBytes(dir / ".glimmerbox.saving-Held00", "under way");
  // One character follows the prefix here, against six in the two names above.
  WriteBytes(dir / ".glimmerbox.saving-x", "not ours");
  // Stays open to the end of the test, so the file is still held while the temporaries are
  // removed.
  const HeldOpen underWay(dir / ".glimmerbox.saving-Held00", HeldOpen::Share::Read);
  ASSERT_TRUE(underWay.Held());
  // The picture itself is never made; its path serves to name the folder to clear.
  RemoveStaleOutputTemporaries((dir / "p000001.png").c_str(), OutputName::Generated);
  EXPECT_FALSE(IsThere(dir / ".glimmerbox.saving-Ab12cd"));
  EXPECT_TRUE(IsThere(dir / ".glimmerbox.saving-Held00"));
  EXPECT_TRUE(IsThere(dir / ".glimmerbox.saving-x"));
}

// The last picture's bytes written again under a new name, or under its own: only while it is
// the file that was stamped, and held open by another process or not.
TEST(OutputCopies, OnlyOfTheFileAsStamped) {
  const struct {
    const char* name;
    std::function<void(const TempDir&)> between;
    bool held;  // by another process while it is copied
    const char* to;
    int answer;
  } cases[] = {
      {"untouched", [](const TempDir&) {}, false, "second.png", 1},
      {"held open by another process", [](const TempDir&) {}, true, "second.png", 1},
      {"onto itself", [](const TempDir&) {}, false, "first.png", 1},
      {"rewritten", [](const TempDir& dir) { WriteBytes(dir / "first.png", "other bytes"); }, false,
       "second.png", kNotCopied},
      {"gone", [](const TempDir& dir) { ::DeleteFileW(Long(dir / "first.png").c_str()); }, false,
       "second.png", kNotCopied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const AskedLinksRemoved links;
    const std::string first = dir / "first.png";
    WriteBytes(first, kOld);
    // Taken before the case's change, so that the copy has an earlier state to compare the file
    // with.
    const std::optional<FileStamp> stamp = StampOf(first.c_str(), OutputName::Generated);
    ASSERT_TRUE(stamp.has_value());
    ::Sleep(20);  // a rewrite's time is another than the stamp's
    // The rewrite puts 11 bytes in place of 11, so the size cannot give it away; the pause above
    // lets the modification time do so.
    c.between(dir);
    std::optional<HeldOpen> holder;
    if (c.held) holder.emplace(first, HeldOpen::Share::Read);
    const std::string to = dir / c.to;
    // The target is a chosen name because "onto itself" must replace a file that exists, which a
    // generated name refuses, as GeneratedNameTaken shows.
    EXPECT_EQ(CopyOutputFile(first.c_str(), OutputName::Generated, *stamp, to.c_str(),
                             OutputName::Chosen),
              c.answer);
    holder.reset();
    if (c.answer == 1) {
      EXPECT_EQ(ReadAt(to), kOld);
    }
    for (const std::string& name : NamesIn(dir.path().string()))
      EXPECT_FALSE(name.starts_with(".glimmerbox.saving-")) << name;
  }
}

}  // namespace
