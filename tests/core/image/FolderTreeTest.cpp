#include "core/image/FolderTree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/TempDir.h"

namespace {

bool IsFolder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

TEST(CreateDirectoryTree, CreatesEveryMissingFolder) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "a").c_str(), 0755), 0);
  EXPECT_EQ(CreateDirectoryTree(dir / "a/b/c"), 1);
  EXPECT_TRUE(IsFolder(dir / "a/b"));
  EXPECT_TRUE(IsFolder(dir / "a/b/c"));
  EXPECT_EQ(CreateDirectoryTree(dir / "a/b/c"), 1) << "present already";
  EXPECT_EQ(CreateDirectoryTree(dir / "x/y/"), 1) << "a final separator";
  EXPECT_TRUE(IsFolder(dir / "x/y"));
  std::string deep = dir.path().string();
  for (int i = 0; i < 15; ++i)
    deep += "/" + std::string(200, static_cast<char>('a' + i));
  EXPECT_EQ(CreateDirectoryTree(deep), 1) << "a path far longer than any fixed buffer";
  EXPECT_TRUE(IsFolder(deep));
}

TEST(CreateDirectoryTree, AFileInTheWayCountsAsPresent) {
  TempDir dir;
  WriteBytes(dir / "b", "x");
  EXPECT_EQ(CreateDirectoryTree(dir / "b"), 1);
  EXPECT_EQ(CreateDirectoryTree(dir / "b/c"), 0) << "nothing can be made below a file";
  EXPECT_EQ(ReadBytes(dir / "b"), "x");
}

TEST(CreateDirectoryTree, EmptyPathIsTheRoot) {
  EXPECT_EQ(CreateDirectoryTree(""), 1);
}

TEST(CreateDirectoryTree, FolderThatMayNotBeCreated) {
  EXPECT_EQ(CreateDirectoryTree("/proc/glimmerbox/a"), 0);
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any folder";
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "locked").c_str(), 0555), 0);
  EXPECT_EQ(CreateDirectoryTree(dir / "locked/a/b"), 0);
}

TEST(CreateDirectoryTree, FoldersMadeBeforeAFailureRemain) {
  TempDir dir;
  // A name longer than any file system takes fails after its parent has been made.
  EXPECT_EQ(CreateDirectoryTree(dir / ("made/" + std::string(300, 'n'))), 0);
  EXPECT_TRUE(IsFolder(dir / "made"));
}

}  // namespace
