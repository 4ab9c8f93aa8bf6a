#include "devices/portal/RestoreTokenFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/TempDir.h"

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(RestoreTokenFile, PlaceFollowsTheStateHome) {
  EXPECT_EQ(RestoreTokenFile("/s", "/h").Path(), "/s/glimmerbox/screencast-token");
  EXPECT_EQ(RestoreTokenFile(nullptr, "/h").Path(), "/h/.local/state/glimmerbox/screencast-token");
  // A relative state home is to be ignored, as the base directory rules say.
  EXPECT_EQ(RestoreTokenFile("rel", "/h").Path(), "/h/.local/state/glimmerbox/screencast-token");
  EXPECT_EQ(RestoreTokenFile(nullptr, nullptr).Path(), "");
  EXPECT_EQ(RestoreTokenFile(nullptr, nullptr).Load(), "");
}

TEST(RestoreTokenFile, TheLatestTokenIsKeptForTheUserAlone) {
  TempDir home;
  const std::string state = home.path().string() + "/state";  // not there yet
  const RestoreTokenFile file(state.c_str(), nullptr);
  EXPECT_EQ(file.Load(), "");
  file.Save("3f0a2c1e-7d4b-4b7a-9e2f-0c1d2e3f4a5b");
  file.Save("second-token");
  EXPECT_EQ(file.Load(), "second-token");
  EXPECT_EQ(Read(file.Path()), "second-token\n");
  struct stat info {};
  ASSERT_EQ(::stat(file.Path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((state + "/glimmerbox").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // An empty answer keeps the token there is.
  file.Save("");
  EXPECT_EQ(file.Load(), "second-token");
}

TEST(RestoreTokenFile, WhatIsNoTokenIsNotSent) {
  TempDir home;
  const std::string folder = home.path().string();
  const RestoreTokenFile file(folder.c_str(), nullptr);
  ::mkdir((home.path().string() + "/glimmerbox").c_str(), 0700);
  const std::string cases[] = {
      std::string("two words\n"), std::string("nul\0byte", 8),
      std::string(600, 'a'),      std::string("\xe3\x83\x88\xe3\x83\xbc\xe3\x82\xaf\xe3\x83\xb3"),
      std::string("\n"),
  };
  for (const std::string& content : cases) {
    std::ofstream(file.Path(), std::ios::binary | std::ios::trunc) << content;
    EXPECT_EQ(file.Load(), "") << content.substr(0, 20);
  }
  // A link in its place is not followed.
  ::unlink(file.Path().c_str());
  std::ofstream(home.path().string() + "/elsewhere") << "token\n";
  ASSERT_EQ(::symlink((home.path().string() + "/elsewhere").c_str(), file.Path().c_str()), 0);
  EXPECT_EQ(file.Load(), "");
}

// A pipe or a device in the token's place is no token and takes none: neither a read nor a save
// waits on it, and it stays as it is. Each runs in a child that an alarm ends should it block.
TEST(RestoreTokenFile, APipeOrADeviceInItsPlaceNeverBlocks) {
  TempDir home;
  const std::string folder = home.path().string();
  const RestoreTokenFile file(folder.c_str(), nullptr);
  ::mkdir((folder + "/glimmerbox").c_str(), 0700);
  const bool isRoot = ::geteuid() == 0;
  for (const mode_t kind : {S_IFIFO, S_IFCHR}) {
    SCOPED_TRACE(kind == S_IFIFO ? "pipe" : "device");
    ::unlink(file.Path().c_str());
    // The zero device's numbers: it reads as endless zeros. Only root may make one.
    if (::mknod(file.Path().c_str(), kind | 0600, kind == S_IFCHR ? ::makedev(1, 5) : 0) != 0) {
      EXPECT_FALSE(kind == S_IFIFO || isRoot);
      continue;
    }
    EXPECT_EXIT(
        {
          ::alarm(10);
          const bool none = file.Load().empty();
          file.Save("fresh-token");
          std::_Exit(none && file.Load().empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    struct stat info {};
    ASSERT_EQ(::lstat(file.Path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & S_IFMT, kind);
  }
}

}  // namespace
