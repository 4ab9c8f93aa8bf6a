/*
 * Checks where the settings file is placed, both for made-up surroundings and for the running
 * program. The table cases build a tree of folders under a temporary one, describe it in a
 * WindowsSettingsPlace and compare the path that SettingsFilePath returns as text. The folders
 * must be on disk before that call, since the answer turns on what is there. The last test instead
 * compares CurrentWindowsSettingsPlace with what the system itself reports.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/settings/SettingsPlace.h"
#include "support/TempDir.h"
#include "support/WindowsFixtures.h"

namespace {

// Beside the program when a settings file is there, or for a portable copy in a folder it may
// write that lies in no folder of installed programs; in %APPDATA%\Glimmerbox otherwise.
struct PlaceCase {
  const char* name;
  std::string program;  // the program's folder under the test's folder
  bool fileBeside;
  bool beside;  // where the settings go: beside the program, or into the application data
};

void PrintTo(const PlaceCase& c, std::ostream* os) {
  *os << c.name;
}

class WindowsPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(WindowsPlace, BesideOrInTheApplicationData) {
  const PlaceCase& c = GetParam();
  TempDir dir;
  const std::string root = dir.path().string();
  for (const char* folder : {"Program Files", "Program Files\\Glimmerbox", "Program Files (x86)",
                             "Program Files (x86)\\Glimmerbox", "Program Files Extra", "portable",
                             "portable\\Program Files"})
    MakeFolder(dir / folder);
  // An empty name stands for a folder that is not made, so nothing can be written there and the
  // application data is expected.
  const std::string program = c.program.empty() ? root + "\\missing" : dir / c.program;
  // The file is empty: its presence alone has to decide, even inside a folder of installed
  // programs.
  if (c.fileBeside) WriteBytes(program + "\\Glimmerbox.ini", "");
  // The second folder differs from the one made in case and by a closing backslash, yet "Program
  // Files (x86)\Glimmerbox" must count as inside it. "Program Files Extra" merely begins like the
  // first and must not.
  WindowsSettingsPlace place{program,
                             "C:\\Users\\u\\AppData\\Roaming",
                             {root + "\\Program Files", root + "\\program files (X86)\\"}};
  EXPECT_EQ(SettingsFilePath(place),
            c.beside ? program + "\\Glimmerbox.ini"
                     : "C:\\Users\\u\\AppData\\Roaming\\Glimmerbox\\Glimmerbox.ini");
}

INSTANTIATE_TEST_SUITE_P(
    Programs, WindowsPlace,
    ::testing::Values(
        PlaceCase{"PortableCopy", "portable", false, true},
        PlaceCase{"Installed", "Program Files\\Glimmerbox", false, false},
        PlaceCase{"InstalledAs32Bit", "Program Files (x86)\\Glimmerbox", false, false},
        PlaceCase{"AFileBesideIsKept", "Program Files\\Glimmerbox", true, true},
        PlaceCase{"OnlyTheProgramFoldersThemselves", "Program Files Extra", false, true},
        PlaceCase{"AFolderOfThatNameElsewhere", "portable\\Program Files", false, true},
        PlaceCase{"AFolderThatCannotBeWritten", "", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowsPlace, WithoutApplicationDataBesideAllTheSame) {
  TempDir dir;
  MakeFolder(dir / "Program Files");
  const std::string program = dir / "Program Files";
  // The program's folder is itself a folder of installed programs, which would rule it out if
  // there were application data to turn to.
  EXPECT_EQ(SettingsFilePath(WindowsSettingsPlace{program, "", {program}}),
            program + "\\Glimmerbox.ini");
}

TEST(WindowsPlace, TheRunningProgram) {
  const WindowsSettingsPlace place = CurrentWindowsSettingsPlace();
  wchar_t self[MAX_PATH];
  // The length returned leaves out the closing null, so the string built from it ends with the
  // path's last character.
  const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  EXPECT_EQ(std::filesystem::path(place.executableDir),
            std::filesystem::path(std::wstring(self, length)).parent_path());
  wchar_t appData[MAX_PATH];
  const DWORD appDataLength = ::GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH);
  EXPECT_EQ(std::filesystem::path(place.appData),
            std::filesystem::path(std::wstring(appData, appDataLength)));
  EXPECT_FALSE(place.programFolders.empty());
}

}  // namespace
