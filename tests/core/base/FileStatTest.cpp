/*
 * Checks the file status functions against things really made in a temporary folder. Plant puts a
 * file, folder, pipe or link under a name, and the table then compares the status by path with the
 * one asked through the open folder. Further tests cover the identity of one file reached in
 * several ways, its time of change, and the questions of existence and of writing into a folder.
 */
#include "core/base/FileStat.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "support/TempDir.h"

namespace {

// What a name in the folder is made to be before its status is asked.
enum class Planted { File, ReadOnlyFile, SharedFile, Folder, Pipe, LinkToFile, DanglingLink };

// For a row without a kind the remaining expectations are not read, as the test ends once the
// error code is checked.
struct StatusCase {
  const char* name;
  Planted planted;
  LastLink link;
  std::optional<FileKind> kind;  // nothing: no status at all
  bool writeBit;
  // Not compared for links, whose own mode is the system's choice; the 0 in those rows is only a
  // filler.
  std::uint32_t permissions;
};

// Each case first makes a five-byte file beside the name. The file cases move it to the name, the
// link to a file points at it, and the others leave it lying there.
void Plant(const std::string& path, const std::string& file, Planted planted) {
  WriteBytes(file, "12345");
  // Set outright, because the mode of a new file depends on the process's umask.
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  switch (planted) {
    case Planted::File:
      ASSERT_EQ(::rename(file.c_str(), path.c_str()), 0);
      break;
    case Planted::ReadOnlyFile:
      ASSERT_EQ(::rename(file.c_str(), path.c_str()), 0);
      ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
      break;
    case Planted::SharedFile:
      ASSERT_EQ(::rename(file.c_str(), path.c_str()), 0);
      // The leading 2 is the set-group-ID bit, so the reported permissions must reach beyond the
      // usual nine bits.
      ASSERT_EQ(::chmod(path.c_str(), 02664), 0);
      break;
    case Planted::Folder:
      ASSERT_EQ(::mkdir(path.c_str(), 0750), 0);
      break;
    case Planted::Pipe:
      // Opening a pipe for reading blocks until a writer comes, so a status taken by opening would
      // hang the test here.
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      break;
    case Planted::LinkToFile:
      ASSERT_EQ(::symlink(file.c_str(), path.c_str()), 0);
      break;
    case Planted::DanglingLink:
      ASSERT_EQ(::symlink("gone", path.c_str()), 0);
      break;
  }
}

class FileStatuses : public testing::TestWithParam<StatusCase> {};

// The status by path and by the open folder agree with what the system was made to hold; a pipe
// is never opened for it.
TEST_P(FileStatuses, SayWhatStandsThere) {
  const StatusCase& c = GetParam();
  TempDir dir;
  const std::string path = dir / "name";
  Plant(path, dir / "file", c.planted);

  const std::optional<FileStatus> status = StatusOf(path, c.link);
  // Kept at once, since the calls that follow may overwrite errno.
  const int error = errno;
  // Ends the test on a mismatch, as the lines below read through the status.
  ASSERT_EQ(status.has_value(), c.kind.has_value());
  // O_PATH gives a handle that only locates the folder, without opening it for reading.
  const UniqueFd folder(::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  const std::optional<FileStatus> inFolder = StatusIn(folder, "name");
  // The status in the folder is that of the name itself, so it can be compared only where the
  // path's last link is not followed either.
  if (c.link == LastLink::Named) {
    ASSERT_TRUE(inFolder.has_value());
    EXPECT_EQ(inFolder->kind, status->kind);
    EXPECT_EQ(inFolder->identity, status->identity);
  }
  if (!status) {
    EXPECT_EQ(error, ENOENT);
    return;
  }
  EXPECT_EQ(status->kind, *c.kind);
  EXPECT_EQ(status->writeBit, c.writeBit);
  EXPECT_TRUE(status->ours);
  if (status->kind != FileKind::Link) {
    EXPECT_EQ(status->permissions, c.permissions);
  }
  if (status->kind == FileKind::Regular) {
    // The length of "12345", written by Plant.
    EXPECT_EQ(status->size, 5u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    , FileStatuses,
    testing::Values(
        StatusCase{"AFile", Planted::File, LastLink::Named, FileKind::Regular, true, 0640},
        StatusCase{"AReadOnlyFile", Planted::ReadOnlyFile, LastLink::Named, FileKind::Regular,
                   false, 0444},
        StatusCase{"AFileWithTheGroupBit", Planted::SharedFile, LastLink::Named, FileKind::Regular,
                   true, 02664},
        StatusCase{"AFolder", Planted::Folder, LastLink::Named, FileKind::Folder, true, 0750},
        StatusCase{"APipe", Planted::Pipe, LastLink::Named, FileKind::Other, true, 0600},
        StatusCase{"ALinkNamed", Planted::LinkToFile, LastLink::Named, FileKind::Link, true, 0},
        StatusCase{"ALinkFollowed", Planted::LinkToFile, LastLink::Followed, FileKind::Regular,
                   true, 0640},
        StatusCase{"ADanglingLinkNamed", Planted::DanglingLink, LastLink::Named, FileKind::Link,
                   true, 0},
        StatusCase{"ADanglingLinkFollowed", Planted::DanglingLink, LastLink::Followed, std::nullopt,
                   false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// One file is one identity by every way to it, and another file another; the time of its last
// change is the system's to the nanosecond.
TEST(FileStatus, TheVeryFileAndItsLastChange) {
  TempDir dir;
  const std::string file = dir / "file";
  WriteBytes(file, "x");
  WriteBytes(dir / "other", "x");
  // A hard link is a second name for the same file, whereas the symbolic link below is a file of
  // its own.
  ASSERT_EQ(::link(file.c_str(), (dir / "second").c_str()), 0);
  ASSERT_EQ(::symlink(file.c_str(), (dir / "link").c_str()), 0);
  // The first entry is the time of access, the second that of modification; they differ so that a
  // mix-up would show.
  const timespec times[2] = {{1600000000, 123456789}, {1700000000, 987654321}};
  // Comes after the writing, which would set the modification time anew; making links does not
  // touch it.
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

  const UniqueFd open(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  const std::optional<FileStatus> opened = StatusOf(open);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->identity, StatusOf(dir / "second", LastLink::Named)->identity);
  EXPECT_EQ(opened->identity, StatusOf(dir / "link", LastLink::Followed)->identity);
  EXPECT_NE(opened->identity, StatusOf(dir / "link", LastLink::Named)->identity);
  // The contents are equal, so identity must not rest on them.
  EXPECT_NE(opened->identity, StatusOf(dir / "other", LastLink::Named)->identity);
  // FileTime is expected to count from the Unix epoch, here 1700000000.987654321 seconds.
  EXPECT_EQ(opened->modified,
            FileTime(std::chrono::duration_cast<FileTime::duration>(
                std::chrono::seconds(1700000000) + std::chrono::nanoseconds(987654321))));
  // An empty descriptor gives no status.
  EXPECT_FALSE(StatusOf(UniqueFd()).has_value());
}

TEST(FileStatus, WhatStandsAndWhereTheProgramMayWrite) {
  TempDir dir;
  WriteBytes(dir / "file", "");
  ASSERT_EQ(::symlink("gone", (dir / "dangling").c_str()), 0);
  EXPECT_TRUE(Exists(dir / "file"));
  EXPECT_TRUE(Exists(dir.path().string()));
  EXPECT_FALSE(Exists(dir / "missing"));
  EXPECT_FALSE(Exists(dir / "dangling")) << "through its links";
  EXPECT_TRUE(MayWriteInto(dir.path().string()));
  EXPECT_FALSE(MayWriteInto(dir / "missing"));
  // Permission bits do not hold back root, so a folder made read-only would not do here; the proc
  // file system itself refuses new files.
  EXPECT_FALSE(MayWriteInto("/proc/self")) << "a folder that takes no new file, also for root";
}

}  // namespace
