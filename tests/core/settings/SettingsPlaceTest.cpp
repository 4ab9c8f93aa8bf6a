#include <gtest/gtest.h>

#include "core/settings/SettingsPlace.h"
#include "support/TempDir.h"

namespace {

TEST(SettingsPlace, BesideTheExecutableWhenTheFolderIsWritable) {
  TempDir dir;
  EXPECT_EQ(SettingsFilePath({dir.path().string(), "/x", "/home/u"}), dir / "Glimmerbox.ini");
}

TEST(SettingsPlace, AnExistingFileBesideTheExecutableWins) {
  TempDir dir;
  WriteBytes(dir / "Glimmerbox.ini", "");
  EXPECT_EQ(SettingsFilePath({dir.path().string(), "/x", "/home/u"}), dir / "Glimmerbox.ini");
}

// The permission case itself runs as an unprivileged user in the end-to-end test; here a folder
// that does not exist stands for one that cannot be written.
TEST(SettingsPlace, ConfigurationFolderWhenTheExecutableFolderCannotBeWritten) {
  const std::string unwritable = "/nonexistent/glimmerbox/bin";
  EXPECT_EQ(SettingsFilePath({unwritable, "/cfg", "/home/u"}), "/cfg/glimmerbox/Glimmerbox.ini");
  EXPECT_EQ(SettingsFilePath({unwritable, "", "/home/u"}),
            "/home/u/.config/glimmerbox/Glimmerbox.ini");
  EXPECT_EQ(SettingsFilePath({unwritable, "relative/cfg", "/home/u"}),
            "/home/u/.config/glimmerbox/Glimmerbox.ini")
      << "a relative $XDG_CONFIG_HOME is ignored";
}

// An installed program's folder may be writable (root runs it, or it lies in ~/.local/bin):
// its settings go to the user's configuration folder all the same, unless a file is beside it.
TEST(SettingsPlace, AProgramInABinFolderIsInstalled) {
  TempDir dir;
  const std::filesystem::path bin = dir.path() / "bin";
  std::filesystem::create_directory(bin);
  EXPECT_EQ(SettingsFilePath({bin.string(), "/cfg", "/home/u"}), "/cfg/glimmerbox/Glimmerbox.ini");
  const std::filesystem::path binary = dir.path() / "binary";
  std::filesystem::create_directory(binary);
  EXPECT_EQ(SettingsFilePath({binary.string(), "/cfg", "/home/u"}),
            (binary / "Glimmerbox.ini").string())
      << "only a folder named bin";
  WriteBytes((bin / "Glimmerbox.ini").string(), "");
  EXPECT_EQ(SettingsFilePath({bin.string(), "/cfg", "/home/u"}), (bin / "Glimmerbox.ini").string())
      << "a file beside the program is kept";
}

// The window program finds the launcher's folder, by which its settings are placed: beside it in a
// build tree, back from libexec once installed, its own where neither holds the launcher.
TEST(SettingsPlace, TheLaunchersFolder) {
  TempDir dir;
  const std::string root = dir.path().string();
  for (const char* folder : {"build", "usr/bin", "usr/libexec/glimmerbox", "opt/g/bin",
                             "opt/g/libexec/glimmerbox", "lone/libexec/glimmerbox"})
    std::filesystem::create_directories(dir.path() / folder);
  for (const char* launcher : {"build/glimmerbox", "usr/bin/glimmerbox", "opt/g/bin/glimmerbox"})
    WriteBytes(dir / launcher, "");
  struct Case {
    std::string window, back, launcher;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"/build", "../../bin", "/build"},
           {"/usr/libexec/glimmerbox", "../../bin", "/usr/bin"},
           {"/opt/g/libexec/glimmerbox", "../../bin", "/opt/g/bin"},
           {"/opt/g/libexec/glimmerbox", "./../..//bin/", "/opt/g/bin"},
           {"/lone/libexec/glimmerbox", "../../bin", "/lone/libexec/glimmerbox"},
           {"/usr/libexec/glimmerbox", "../bin", "/usr/libexec/glimmerbox"},
       })
    EXPECT_EQ(LauncherFolder(root + c.window, c.back),
              c.window == c.launcher ? root + c.window : root + c.launcher)
        << c.window << " " << c.back;
}

TEST(SettingsPlace, TheRunningProgramsFolder) {
  SettingsPlace place = CurrentSettingsPlace();
  EXPECT_EQ(place.executableDir + "/core_tests",
            std::filesystem::read_symlink("/proc/self/exe").string());
}

}  // namespace
