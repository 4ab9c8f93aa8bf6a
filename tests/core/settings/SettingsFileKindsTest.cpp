// Whatever stands at the settings file's path, a load never blocks and never fails, and a save
// either replaces what the file held by all of it and our values, or leaves it as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

#include "core/base/UniqueFd.h"
#include "core/settings/SettingsStore.h"
#include "support/StartDefaults.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

CaptureSettings Changed() {
  CaptureSettings s = StartDefaults();
  s.SeqStillFileCount = 42;
  return s;
}

const std::string kOwnFile = "[Mine]\r\nkeep=1\r\n[TabPage3]\r\nSeqStillFileCount=41\r\n";

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

bool IsLink(const std::string& path) {
  return fs::is_symlink(fs::symlink_status(path));
}

// The unprivileged user that runs a case where root would be let through.
constexpr uid_t kNobody = 65534;

// Runs body as an unprivileged user in a child: root may write into any folder and read any
// file. The child's answer is its exit code; the folder becomes the user's.
int AsUser(const fs::path& folder, const std::function<int()>& body) {
  if (::geteuid() != 0) return body();
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    EXPECT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0);
  EXPECT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) std::_Exit(99);
    std::_Exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

struct KindCase {
  const char* name;
  // Makes what stands at the path in the folder; returns what loading it must give.
  std::function<CaptureSettings(const TempDir&, const std::string& path)> make;
  bool saved;
  // What must hold after the save.
  std::function<void(const TempDir&, const std::string& path)> after;
};

void PrintTo(const KindCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingsFileKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(SettingsFileKinds, LoadNeverBlocksAndSaveKeepsWhatTheFileHeld) {
  TempDir dir;
  const std::string path = dir / "Glimmerbox.ini";
  const CaptureSettings expected = GetParam().make(dir, path);
  EXPECT_EQ(LoadSettings(path), expected);
  EXPECT_EQ(SaveSettings(Changed(), path), GetParam().saved);
  GetParam().after(dir, path);
}

CaptureSettings Loaded41() {
  CaptureSettings s = StartDefaults();
  s.SeqStillFileCount = 41;
  return s;
}

// The file that the save leaves there: ours, with the counter 42, every other line kept.
void HoldsOurs(const std::string& path) {
  const std::string bytes = ReadBytes(path);
  EXPECT_EQ(bytes.rfind("[Mine]\r\nkeep=1\r\n[TabPage3]\r\nSeqStillFileCount=42\r\n", 0), 0u)
      << bytes;
}

INSTANTIATE_TEST_SUITE_P(
    , SettingsFileKinds,
    ::testing::Values(
        // A pipe is never opened: nobody would ever write to it.
        KindCase{"Fifo",
                 [](const TempDir&, const std::string& path) {
                   EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0);
                   return StartDefaults();
                 },
                 false,
                 [](const TempDir&, const std::string& path) {
                   struct stat info;
                   ASSERT_EQ(::lstat(path.c_str(), &info), 0);
                   EXPECT_TRUE(S_ISFIFO(info.st_mode));
                 }},
        KindCase{"LinkToAFifo",
                 [](const TempDir& dir, const std::string& path) {
                   EXPECT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
                   fs::create_symlink("pipe", path);
                   return StartDefaults();
                 },
                 false,
                 [](const TempDir& dir, const std::string& path) {
                   EXPECT_TRUE(IsLink(path));
                   EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
                 }},
        KindCase{
            "Folder",
            [](const TempDir&, const std::string& path) {
              fs::create_directory(path);
              return StartDefaults();
            },
            false,
            [](const TempDir&, const std::string& path) { EXPECT_TRUE(fs::is_directory(path)); }},
        // A regular file whose every read fails, for root as well.
        KindCase{"LinkToAFileThatCannotBeRead",
                 [](const TempDir&, const std::string& path) {
                   fs::create_symlink("/proc/self/mem", path);
                   return StartDefaults();
                 },
                 false, [](const TempDir&, const std::string& path) { EXPECT_TRUE(IsLink(path)); }},
        // Larger than any settings file of ours: not read, not replaced.
        KindCase{"BeyondSixteenMebibytes",
                 [](const TempDir&, const std::string& path) {
                   WriteBytes(path, kOwnFile);
                   fs::resize_file(path, (16 << 20) + 1);
                   return StartDefaults();
                 },
                 false,
                 [](const TempDir&, const std::string& path) {
                   EXPECT_EQ(fs::file_size(path), (16u << 20) + 1);
                   EXPECT_EQ(ReadBytes(path).substr(0, kOwnFile.size()), kOwnFile);
                 }},
        KindCase{"SixteenMebibytesExactly",
                 [](const TempDir&, const std::string& path) {
                   WriteBytes(path, kOwnFile);
                   fs::resize_file(path, 16 << 20);
                   return Loaded41();
                 },
                 true, [](const TempDir&, const std::string& path) { HoldsOurs(path); }},
        // Through a link the save reaches the file it names, in that file's folder, and the link
        // stays.
        KindCase{
            "LinkToAFileElsewhere",
            [](const TempDir& dir, const std::string& path) {
              fs::create_directory(dir / "elsewhere");
              WriteBytes(dir / "elsewhere/real.ini", kOwnFile);
              fs::create_symlink(dir / "elsewhere/real.ini", path);
              return Loaded41();
            },
            true,
            [](const TempDir& dir, const std::string& path) {
              EXPECT_TRUE(IsLink(path));
              HoldsOurs(dir / "elsewhere/real.ini");
              EXPECT_EQ(Names(dir / "elsewhere"), std::set<std::string>{"real.ini"});
              EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"Glimmerbox.ini", "elsewhere"}));
            }},
        // Relative links are read from their own folders, link by link.
        KindCase{"ChainOfRelativeLinks",
                 [](const TempDir& dir, const std::string& path) {
                   fs::create_directories(dir / "a/b");
                   WriteBytes(dir / "a/b/real.ini", kOwnFile);
                   fs::create_symlink("b/real.ini", dir / "a/middle");
                   fs::create_symlink("a/middle", path);
                   return Loaded41();
                 },
                 true,
                 [](const TempDir& dir, const std::string& path) {
                   EXPECT_TRUE(IsLink(path));
                   EXPECT_TRUE(IsLink(dir / "a/middle"));
                   HoldsOurs(dir / "a/b/real.ini");
                 }},
        KindCase{"DanglingLink",
                 [](const TempDir& dir, const std::string& path) {
                   fs::create_directory(dir / "elsewhere");
                   fs::create_symlink("elsewhere/new.ini", path);
                   return StartDefaults();
                 },
                 true,
                 [](const TempDir& dir, const std::string& path) {
                   EXPECT_TRUE(IsLink(path));
                   EXPECT_NE(ReadBytes(dir / "elsewhere/new.ini").find("SeqStillFileCount=42\r\n"),
                             std::string::npos);
                 }},
        KindCase{"LinksInACircle",
                 [](const TempDir& dir, const std::string& path) {
                   fs::create_symlink("other", path);
                   fs::create_symlink("Glimmerbox.ini", dir / "other");
                   return StartDefaults();
                 },
                 false,
                 [](const TempDir&, const std::string& path) { EXPECT_TRUE(IsLink(path)); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that exists but cannot be read is never replaced by one that lacks what it held.
TEST(SettingsFileOfAnotherUser, UnreadableFileIsLeftAsItIs) {
  TempDir dir;
  const std::string path = dir / "Glimmerbox.ini";
  WriteBytes(path, kOwnFile);
  ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
  EXPECT_EQ(AsUser(dir.path(),
                   [&] {
                     const bool defaults = LoadSettings(path) == StartDefaults();
                     return defaults && !SaveSettings(Changed(), path) ? 0 : 1;
                   }),
            0);
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  EXPECT_EQ(ReadBytes(path), kOwnFile);
}

// A writable file in a folder that takes no new file is rewritten in place.
TEST(SettingsFileOfAnotherUser, WritableFileInAFolderThatCannotBeWritten) {
  TempDir dir;
  const std::string folder = dir / "locked";
  const std::string path = folder + "/Glimmerbox.ini";
  fs::create_directory(folder);
  // Longer than what the save writes, so that the rewrite must also cut it.
  WriteBytes(path, kOwnFile + "; " + std::string(4000, 'x') + "\r\n");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  struct stat before;
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  EXPECT_EQ(AsUser(dir.path(), [&] { return SaveSettings(Changed(), path) ? 0 : 1; }), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  HoldsOurs(path);
  EXPECT_EQ(LoadSettings(path), Changed());
  struct stat after;
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, rewritten";
  EXPECT_EQ(after.st_mode & 07777, 0640u);
}

// What saves that were killed left is cleared away at the next load: only temporaries of ours
// that no save holds now.
TEST(SettingsStaleTemporaries, ClearedAtTheNextLoad) {
  TempDir dir;
  const std::string path = dir / "Glimmerbox.ini";
  WriteBytes(path, kOwnFile);
  for (const char* name : {"Glimmerbox.ini.saving-Ab3dE9", "Glimmerbox.ini.saving-zzzzzz",
                           "Glimmerbox.ini.saving-held00", "Glimmerbox.ini.backup",
                           "Glimmerbox.ini.saving-seven77", "Other.ini.saving-Ab3dE9"})
    WriteBytes(dir / name, "[TabPage3]\r\nSeqStillFile");
  // A save of another copy of the program, under way.
  UniqueFd held(::open((dir / "Glimmerbox.ini.saving-held00").c_str(), O_RDONLY));
  ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
  EXPECT_EQ(LoadSettings(path), Loaded41());
  EXPECT_EQ(Names(dir.path()),
            (std::set<std::string>{"Glimmerbox.ini", "Glimmerbox.ini.saving-held00",
                                   "Glimmerbox.ini.backup", "Glimmerbox.ini.saving-seven77",
                                   "Other.ini.saving-Ab3dE9"}));
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryIsOurs = false;  // the sanitizer keeps what is freed for a while
#else
constexpr bool kMemoryIsOurs = true;
#endif

long PeakResidentKiB() {
  struct rusage usage;
  return ::getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_maxrss : -1;
}

// The largest file, all of it empty lines, costs a few times its bytes and nothing per line.
TEST(SettingsLargestFile, CostsItsBytesAndNothingPerLine) {
  if (!kMemoryIsOurs) GTEST_SKIP() << "the sanitizer's own bookkeeping grows with every block";
  TempDir dir;
  const std::string path = dir / "Glimmerbox.ini";
  // Room left for the keys that the save adds.
  WriteBytes(path, std::string((16 << 20) - 4096, '\n'));
  const long before = PeakResidentKiB();
  CaptureSettings settings = LoadSettings(path);
  EXPECT_EQ(settings, StartDefaults());
  settings.SeqStillFileCount = 7;
  ASSERT_TRUE(SaveSettings(settings, path));
  EXPECT_LT(PeakResidentKiB() - before, 8 * 16 * 1024) << "KiB more at the peak";
  EXPECT_EQ(LoadSettings(path), settings);
}

}  // namespace
