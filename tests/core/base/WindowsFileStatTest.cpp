/*
 * Checks what StatusOf, Exists, FollowLinks and MayWriteInto report about real names on a Windows
 * disk. The tests plant files, folders, junctions or a hard link in a TempDir of their own, ask by
 * path, and compare the kind, write bit, identity, size or link target with what was planted. In
 * each test AskedLinksRemoved is declared after the TempDir, so it is destroyed while the folder
 * still exists.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/base/FileStat.h"
#include "core/base/FollowLinks.h"
#include "support/TempDir.h"
#include "support/WindowsFixtures.h"

namespace {

// What the file system's status says of what stands at a name, Windows' kinds among them.
struct StatusCase {
  const char* name;
  // Has to make the name "it" in the folder it is given, since the test asks about that name
  // alone.
  std::function<void(const TempDir&)> plant;
  // The kinds expected with LastLink::Named and with LastLink::Followed; they differ only for the
  // junction.
  FileKind named, followed;
  bool writable = true;
};

void PrintTo(const StatusCase& c, std::ostream* os) {
  *os << c.name;
}

class WindowsStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(WindowsStatus, KindAndWriteAttribute) {
  const StatusCase& c = GetParam();
  TempDir dir;
  const AskedLinksRemoved links;
  c.plant(dir);
  const std::optional<FileStatus> named = StatusOf(dir / "it", LastLink::Named);
  const std::optional<FileStatus> followed = StatusOf(dir / "it", LastLink::Followed);
  ASSERT_TRUE(named && followed);
  EXPECT_EQ(named->kind, c.named);
  EXPECT_EQ(followed->kind, c.followed);
  EXPECT_EQ(followed->writeBit, c.writable);
  // Windows refuses to delete a file that has the read-only attribute, so it is taken off before
  // the TempDir goes.
  SetReadOnly(dir / "it", false);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WindowsStatus,
    ::testing::Values(StatusCase{"File", [](const TempDir& dir) { WriteBytes(dir / "it", "x"); },
                                 FileKind::Regular, FileKind::Regular},
                      StatusCase{"ReadOnlyAttribute",
                                 [](const TempDir& dir) {
                                   WriteBytes(dir / "it", "x");
                                   SetReadOnly(dir / "it", true);
                                 },
                                 FileKind::Regular, FileKind::Regular, false},
                      StatusCase{"Folder", [](const TempDir& dir) { MakeFolder(dir / "it"); },
                                 FileKind::Folder, FileKind::Folder},
                      StatusCase{"Junction",
                                 [](const TempDir& dir) {
                                   MakeFolder(dir / "there");
                                   ASSERT_TRUE(MakeJunction(dir / "it", dir / "there"));
                                 },
                                 FileKind::Link, FileKind::Folder}),
    [](const auto& info) { return std::string(info.param.name); });

// The very file, whatever name reaches it: a second name of it, and a junction to its folder.
TEST(WindowsIdentity, TheSameFileByAnyName) {
  TempDir dir;
  const AskedLinksRemoved links;
  MakeFolder(dir / "there");
  WriteBytes(dir / "there\\a", "x");
  // Has the same bytes as "a", so that their identities can differ only because they are two
  // files.
  WriteBytes(dir / "there\\b", "x");
  ASSERT_TRUE(::CreateHardLinkW(Long(dir / "there\\second").c_str(), Long(dir / "there\\a").c_str(),
                                nullptr));
  ASSERT_TRUE(MakeJunction(dir / "link", dir / "there"));
  // A failed lookup yields the identity of a default FileStatus. Were every lookup to fail, the
  // two EXPECT_EQ would pass, but the EXPECT_NE would not.
  const auto identity = [](const std::string& path) {
    return StatusOf(path, LastLink::Followed).value_or(FileStatus{}).identity;
  };
  EXPECT_EQ(identity(dir / "there\\a"), identity(dir / "there\\second"));
  EXPECT_EQ(identity(dir / "there\\a"), identity(dir / "link\\a"));
  EXPECT_NE(identity(dir / "there\\a"), identity(dir / "there\\b"));
}

// Three folder names of 100 characters, each with its backslash, and "\file" add 308 characters to
// the TempDir's path. Each name alone stays within the 255 that one component may have.
TEST(WindowsStatus, ModifiedAndSizeOfAPathBeyond260Characters) {
  TempDir dir;
  const AskedLinksRemoved links;
  std::string path = dir.path().string();
  for (int i = 0; i < 3; ++i) {
    path += "\\" + std::string(100, static_cast<char>('a' + i));
    ASSERT_TRUE(MakeFolder(path));
  }
  path += "\\file";
  ASSERT_TRUE(WriteAt(path, "12345"));
  const std::optional<FileStatus> status = StatusOf(path, LastLink::Named);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->size, 5u);
  // The distance is taken in either direction, as the file's time may come out a little ahead of
  // this clock.
  const auto age = std::chrono::system_clock::now() - status->modified;
  EXPECT_LT(std::chrono::abs(age), std::chrono::minutes(5));
  EXPECT_TRUE(Exists(path));
}

TEST(WindowsStatus, NothingThereSaysSo) {
  TempDir dir;
  const AskedLinksRemoved links;
  // Cleared first, so that ENOENT can only come from the call that follows.
  errno = 0;
  EXPECT_FALSE(StatusOf(dir / "missing", LastLink::Named));
  EXPECT_EQ(errno, ENOENT);
  // Windows has a separate error code for a missing parent folder; it has to arrive as ENOENT too.
  EXPECT_FALSE(StatusOf(dir / "missing\\below", LastLink::Followed));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(Exists(dir / "missing"));
}

// A path as Windows compares it: either slash.
std::string Plain(std::optional<std::string> path) {
  // An empty result becomes a text that equals no planted path, so the comparison fails and shows
  // it.
  std::string plain = path.value_or("(none)");
  for (char& c : plain)
    if (c == '/') c = '\\';
  return plain;
}

// A junction leads to its folder; what is no link leads to itself.
TEST(WindowsFollowLinks, ThroughJunctions) {
  TempDir dir;
  const AskedLinksRemoved links;
  MakeFolder(dir / "there");
  ASSERT_TRUE(MakeJunction(dir / "link", dir / "there"));
  // Two hops from the folder: following just one would end at "link".
  ASSERT_TRUE(MakeJunction(dir / "second", dir / "link"));
  EXPECT_EQ(Plain(FollowLinks(dir / "there")), Plain(dir / "there"));
  EXPECT_EQ(Plain(FollowLinks(dir / "link")), Plain(dir / "there"));
  EXPECT_EQ(Plain(FollowLinks(dir / "second")), Plain(dir / "there")) << "a junction to a junction";
}

TEST(WindowsFollowLinks, ADanglingJunctionNamesItsPlace) {
  if (UnderWine()) GTEST_SKIP() << "wine reads no target of a link that leads nowhere";
  TempDir dir;
  const AskedLinksRemoved links;
  // "gone" is never made, so the answer has to come from the junction itself.
  ASSERT_TRUE(MakeJunction(dir / "dangling", dir / "gone"));
  EXPECT_EQ(Plain(FollowLinks(dir / "dangling")), Plain(dir / "gone"));
}

TEST(WindowsMayWrite, AWritableFolderAndNone) {
  TempDir dir;
  const AskedLinksRemoved links;
  EXPECT_TRUE(MayWriteInto(dir.path().string()));
  EXPECT_FALSE(MayWriteInto(dir / "missing"));
  // Nothing was planted, so a name found here would come from the calls above, a "missing" folder
  // made by the second one included.
  EXPECT_TRUE(NamesIn(dir.path().string()).empty()) << "the probe leaves nothing";
}

}  // namespace
