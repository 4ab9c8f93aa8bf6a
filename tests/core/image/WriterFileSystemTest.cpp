#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

#include "TestPictures.h"
#include "core/base/UniqueFd.h"
#include "core/control/ImageWriter.h"
#include "core/image/BmpWriter.h"
#include "core/image/JpegWriter.h"
#include "core/image/OutputFile.h"
#include "core/image/PngWriter.h"
#include "support/TempDir.h"

namespace {

// The writers meet the file system alike.
struct Writer {
  const char* name;
  int (*write)(const CapturedImage& image, const std::string& path, OutputName name);
  int (*writeGenerated)(const CapturedImage& image, const std::string& path,
                        std::optional<FileTime> replaceBefore) = nullptr;
};

int WriteBmp(const CapturedImage& image, const std::string& path,
             OutputName name = OutputName::Chosen) {
  return WriteBmpFile(&image.header(), image.pixels(), path.c_str(), name);
}

int WriteJpeg(const CapturedImage& image, const std::string& path,
              OutputName name = OutputName::Chosen) {
  return WriteJpegFile(&image.header(), image.pixels(), 75, path.c_str(), name);
}

int WritePng(const CapturedImage& image, const std::string& path,
             OutputName name = OutputName::Chosen) {
  return WritePngFile(&image.header(), image.pixels(), path.c_str(), name);
}

int WriteBmpGenerated(const CapturedImage& image, const std::string& path,
                      std::optional<FileTime> replaceBefore) {
  return WriteBmpFile(&image.header(), image.pixels(), path.c_str(), OutputName::Generated,
                      replaceBefore);
}

int WriteJpegGenerated(const CapturedImage& image, const std::string& path,
                       std::optional<FileTime> replaceBefore) {
  return WriteJpegFile(&image.header(), image.pixels(), 75, path.c_str(), OutputName::Generated,
                       replaceBefore);
}

int WritePngGenerated(const CapturedImage& image, const std::string& path,
                      std::optional<FileTime> replaceBefore) {
  return WritePngFile(&image.header(), image.pixels(), path.c_str(), OutputName::Generated,
                      replaceBefore);
}

void PrintTo(const Writer& w, std::ostream* os) {
  *os << w.name;
}

class WriterFiles : public ::testing::TestWithParam<Writer> {
 protected:
  int Write(const std::string& path, OutputName name = OutputName::Chosen) {
    return GetParam().write(image_, path, name);
  }

  CapturedImage image_ = MakePhoto(320, 240, 32);
  TempDir dir_;
};

TEST_P(WriterFiles, ReplacesAnExistingLargerFile) {
  std::string fresh = dir_ / "fresh";
  std::string existing = dir_ / "existing";
  WriteBytes(existing, std::string(1 << 20, 'x'));
  ASSERT_EQ(Write(fresh), 1);
  ASSERT_EQ(Write(existing), 1);
  EXPECT_EQ(ReadBytes(existing), ReadBytes(fresh));
}

TEST_P(WriterFiles, NewFileTakesMode0644LessTheUmask) {
  std::string path = dir_ / "new";
  mode_t old = ::umask(027);
  int result = Write(path);
  ::umask(old);
  ASSERT_EQ(result, 1);
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_P(WriterFiles, MissingFolderCreatesNothing) {
  std::string folder = dir_ / "missing";
  EXPECT_EQ(Write(folder + "/picture"), 0);
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_P(WriterFiles, ReadOnlyFileIsRefusedAndKeptAlsoForRoot) {
  std::string path = dir_ / "read-only";
  WriteBytes(path, "keep me");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  EXPECT_EQ(Write(path), 0);
  EXPECT_EQ(ReadBytes(path), "keep me");
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0444u);
}

// A full disk, for real: the child may not grow any file beyond the limit, and with SIGXFSZ
// ignored the write that crosses it fails with EFBIG instead of killing the child.
TEST_P(WriterFiles, WriteFailingMidwayReturnsZero) {
  const rlim_t limit = 5000;
  std::string path = dir_ / "cut";
  auto child = [&] {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit size = {limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &size) != 0) std::_Exit(2);
    std::_Exit(Write(path) == 0 ? 0 : 1);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");

  // Part of a picture is no capture: the file begun is gone.
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A sequential name that stands as a link to a file elsewhere is not written through; a name the
// user chose is, and the link stays.
TEST_P(WriterFiles, OnlyAChosenNameIsWrittenThroughALink) {
  const std::string foreign = dir_ / "foreign";
  const std::string link = dir_ / "shot000001";
  WriteBytes(foreign, "someone else's");
  std::filesystem::create_symlink(foreign, link);
  EXPECT_EQ(Write(link, OutputName::Generated), 0);
  EXPECT_EQ(ReadBytes(foreign), "someone else's");
  EXPECT_TRUE(std::filesystem::is_symlink(link));

  std::filesystem::create_symlink(dir_ / "missing", dir_ / "dangling");
  EXPECT_EQ(Write(dir_ / "dangling", OutputName::Generated), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));

  ASSERT_EQ(Write(link, OutputName::Chosen), 1);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  std::string whole = dir_ / "whole";
  ASSERT_EQ(Write(whole, OutputName::Generated), 1);
  EXPECT_EQ(ReadBytes(foreign), ReadBytes(whole));
}

// A generated thousands folder that stands as a link is not written into, wherever it points; the
// user's folder above it may be a link, and is followed.
TEST_P(WriterFiles, AGeneratedFolderIsNeverALink) {
  const std::filesystem::path elsewhere = dir_ / "elsewhere", shots = dir_ / "shots";
  std::filesystem::create_directories(elsewhere);
  std::filesystem::create_directories(shots);
  std::filesystem::create_directory_symlink(elsewhere, shots / "000K");
  EXPECT_EQ(Write(shots / "000K" / "shot000001", OutputName::GeneratedWithFolder), 0);
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
  std::filesystem::create_directory_symlink(dir_ / "missing", shots / "001K");
  EXPECT_EQ(Write(shots / "001K" / "shot001000", OutputName::GeneratedWithFolder), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));

  const std::filesystem::path mine = dir_ / "my shots";
  std::filesystem::create_directory_symlink(shots, mine);
  std::filesystem::create_directories(shots / "002K");
  ASSERT_EQ(Write(mine / "002K" / "shot002000", OutputName::GeneratedWithFolder), 1);
  EXPECT_TRUE(std::filesystem::is_regular_file(shots / "002K" / "shot002000"));
}

// A write that fails midway, a killed one alike, leaves the picture there as it was.
TEST_P(WriterFiles, AWriteFailingMidwayLeavesThePictureThere) {
  const std::string path = dir_ / "shot000001";
  WriteBytes(path, "an earlier picture");
  auto child = [&] {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit size = {5000, 5000};
    if (::setrlimit(RLIMIT_FSIZE, &size) != 0) std::_Exit(2);
    std::_Exit(Write(path) == 0 ? 0 : 1);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadBytes(path), "an earlier picture");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);
}

INSTANTIATE_TEST_SUITE_P(Writers, WriterFiles,
                         ::testing::Values(Writer{"Bmp", WriteBmp}, Writer{"Jpeg", WriteJpeg},
                                           Writer{"Png", WritePng}));

void SetModified(const std::string& path, FileTime when) {
  const auto since = when.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  const struct timespec times[2] = {
      {seconds.count(), 0},
      {seconds.count(),
       std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count()}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

mode_t Umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// The last save of the counter, an hour ago.
const FileTime kSaved = std::chrono::system_clock::now() - std::chrono::hours(1);
const std::string kPlanted = "a picture there";

// What stands at the name before the write; false when it cannot be made here.
enum class Planted {
  Nothing,
  OlderPicture,
  NewerPicture,
  ReadOnlyOlderPicture,
  Pipe,
  Device,
  Folder
};

bool Plant(Planted what, const std::string& path) {
  switch (what) {
    case Planted::Nothing:
      return true;
    case Planted::OlderPicture:
    case Planted::NewerPicture:
    case Planted::ReadOnlyOlderPicture:
      WriteBytes(path, kPlanted);
      ::chmod(path.c_str(), what == Planted::ReadOnlyOlderPicture ? 0444 : 0640);
      SetModified(path, kSaved + std::chrono::minutes(what == Planted::NewerPicture ? 1 : -1));
      return true;
    case Planted::Pipe:
      return ::mkfifo(path.c_str(), 0666) == 0;
    case Planted::Device:  // the null device's numbers: writing there succeeds and keeps nothing
      return ::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
    case Planted::Folder:
      return ::mkdir(path.c_str(), 0755) == 0;
  }
  return false;
}

struct PlaceCase {
  const char* name;
  Planted planted;
  OutputName kind;
  bool counterSaved;  // else no settings file had been written
  int result;
};

void PrintTo(const PlaceCase& c, std::ostream* os) {
  *os << c.name;
}

class WriterPlaces : public ::testing::TestWithParam<std::tuple<Writer, PlaceCase>> {
 protected:
  CapturedImage image_ = MakePhoto(64, 48, 32);
  TempDir dir_;
};

// Only a regular file is ever replaced, a generated name's only when it is older than the last
// save of the counter; anything else stays as it was, and no write waits on a pipe or a device.
// Each write runs in a child that an alarm ends should it block.
TEST_P(WriterPlaces, WhatStandsAtTheName) {
  const auto& [writer, c] = GetParam();
  const std::string path = dir_ / "shot000001";
  if (!Plant(c.planted, path)) GTEST_SKIP() << "cannot be made here";
  // A reader that never reads: an open of the pipe for writing succeeds, and its writes fill it.
  UniqueFd reader(c.planted == Planted::Pipe ? ::open(path.c_str(), O_RDONLY | O_NONBLOCK) : -1);
  struct stat before {};
  ASSERT_EQ(::lstat(path.c_str(), &before) == 0, c.planted != Planted::Nothing);
  const std::optional<FileTime> saved = c.counterSaved ? std::optional(kSaved) : std::nullopt;
  auto child = [&] {
    ::alarm(10);
    std::_Exit(c.kind == OutputName::Chosen ? writer.write(image_, path, c.kind)
                                            : writer.writeGenerated(image_, path, saved));
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(c.result), "");

  const bool named = c.planted != Planted::Nothing || c.result == 1;
  struct stat after {};
  ASSERT_EQ(::lstat(path.c_str(), &after) == 0, named);
  if (c.result == 1) {
    const std::string fresh = dir_ / "fresh";
    ASSERT_EQ(writer.write(image_, fresh, OutputName::Chosen), 1);
    EXPECT_EQ(ReadBytes(path), ReadBytes(fresh));
    // A picture that replaces a file keeps its permissions.
    EXPECT_EQ(after.st_mode & 07777, c.planted == Planted::Nothing ? 0644u & ~Umask() : 0640u);
    std::filesystem::remove(fresh);
  } else if (c.planted != Planted::Nothing) {
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(S_ISREG(after.st_mode) ? ReadBytes(path) : kPlanted, kPlanted);
  }
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), named ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WriterPlaces,
    ::testing::Combine(
        ::testing::Values(Writer{"Bmp", WriteBmp, WriteBmpGenerated},
                          Writer{"Jpeg", WriteJpeg, WriteJpegGenerated},
                          Writer{"Png", WritePng, WritePngGenerated}),
        ::testing::Values(
            PlaceCase{"NothingThere", Planted::Nothing, OutputName::Generated, true, 1},
            PlaceCase{"APictureOlderThanTheSave", Planted::OlderPicture, OutputName::Generated,
                      true, 1},
            PlaceCase{"APictureWrittenSinceTheSave", Planted::NewerPicture, OutputName::Generated,
                      true, kNameTaken},
            PlaceCase{"AnyPictureBeforeTheCounterWasEverSaved", Planted::OlderPicture,
                      OutputName::Generated, false, kNameTaken},
            PlaceCase{"AnOldReadOnlyPicture", Planted::ReadOnlyOlderPicture, OutputName::Generated,
                      true, 0},
            PlaceCase{"ANewerPictureUnderAChosenName", Planted::NewerPicture, OutputName::Chosen,
                      false, 1},
            PlaceCase{"APipeUnderAGeneratedName", Planted::Pipe, OutputName::Generated, true, 0},
            PlaceCase{"APipeUnderAChosenName", Planted::Pipe, OutputName::Chosen, false, 0},
            PlaceCase{"ADeviceUnderAGeneratedName", Planted::Device, OutputName::Generated, true,
                      0},
            PlaceCase{"ADeviceUnderAChosenName", Planted::Device, OutputName::Chosen, false, 0},
            PlaceCase{"AFolder", Planted::Folder, OutputName::Chosen, false, 0})),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

// Two writers racing for one generated name: the one that comes second finds it taken when it
// would put its picture there, and the first one's stays.
TEST(OutputFiles, ANameTakenWhileThePictureWasWrittenIsNotReplaced) {
  TempDir dir;
  const std::string path = dir / "shot000001";
  {
    OutputFile file(path.c_str(), OutputName::Generated, kSaved);
    ASSERT_TRUE(file.Opened());
    ASSERT_TRUE(file.Write("second"));
    ASSERT_TRUE(file.Close());
    EXPECT_FALSE(std::filesystem::exists(path)) << "the name is taken only by a whole picture";
    WriteBytes(path, "first");
    EXPECT_EQ(file.Install(), kNameTaken);
  }
  EXPECT_EQ(ReadBytes(path), "first");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// What killed writes left is cleared away: temporary files of ours by name and owner, held by no
// write under way; anything else stays.
TEST(OutputFiles, StaleTemporariesAreRemoved) {
  TempDir dir;
  const std::string kept[] = {".glimmerbox.saving-Ab3dE", ".glimmerbox.saving-Ab3dE9x",
                              "glimmerbox.saving-Ab3dE9", ".glimmerbox.saving-Ab3_E9",
                              "shot000001.bmp"};
  for (const std::string& name : kept)
    WriteBytes(dir / name, "x");
  WriteBytes(dir / ".glimmerbox.saving-Ab3dE9", "cut");
  WriteBytes(dir / ".glimmerbox.saving-InUse0", "being written");
  const UniqueFd inUse(::open((dir / ".glimmerbox.saving-InUse0").c_str(), O_RDONLY));
  ASSERT_EQ(::flock(inUse.get(), LOCK_EX), 0);
  ASSERT_EQ(::mkfifo((dir / ".glimmerbox.saving-Pipe00").c_str(), 0666), 0);
  WriteBytes(dir / ".glimmerbox.saving-Other0", "someone else's");
  ASSERT_EQ(::chown((dir / ".glimmerbox.saving-Other0").c_str(), 65534, 65534) == 0,
            ::geteuid() == 0);

  RemoveStaleOutputTemporaries((dir / "shot000002.bmp").c_str(), OutputName::Generated);
  EXPECT_FALSE(std::filesystem::exists(dir / ".glimmerbox.saving-Ab3dE9"));
  for (const std::string& name : kept)
    EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
  EXPECT_TRUE(std::filesystem::exists(dir / ".glimmerbox.saving-InUse0"));
  EXPECT_TRUE(std::filesystem::exists(dir / ".glimmerbox.saving-Pipe00"));
  EXPECT_EQ(std::filesystem::exists(dir / ".glimmerbox.saving-Other0"), ::geteuid() == 0);
}

// The writer of the program: pictures since the last save of the counter are kept until the
// counter wraps, after whose notice the names replace what was written before; and the first
// picture into a folder clears away what killed writes left there.
TEST(FileWriter, TheWrapMakesEarlierPicturesReplaceableAgain) {
  TempDir dir;
  const CapturedImage image = MakePhoto(8, 8, 32);
  const std::string path = dir / "shot000000.bmp";
  WriteBytes(path, kPlanted);
  SetModified(path, kSaved + std::chrono::minutes(10));
  WriteBytes(dir / ".glimmerbox.saving-Ab3dE9", "cut");
  FileTime now = kSaved + std::chrono::minutes(5);
  FileImageWriter writer(kSaved, [&now] { return now; });

  EXPECT_EQ(writer.WriteBmp(image, path.c_str(), OutputName::Generated), kNameTaken);
  EXPECT_EQ(ReadBytes(path), kPlanted);
  EXPECT_FALSE(std::filesystem::exists(dir / ".glimmerbox.saving-Ab3dE9"));
  now = kSaved + std::chrono::minutes(20);
  writer.OnCounterWrapped();
  EXPECT_EQ(writer.WriteBmp(image, path.c_str(), OutputName::Generated), 1);
  EXPECT_NE(ReadBytes(path), kPlanted);
}

// The last file written again: its very bytes under the new name, as a write of the same picture
// in the same format and quality would give, and only while that file is still as written.
struct AgainCase {
  const char* name;
  OutputFormat first;  // written from the picture at "first", as a sequential name
  int firstQuality;
  std::function<void(const TempDir&)> between;
  OutputFormat again;
  int againQuality;
  const char* to;  // the name written again, in the same folder; "first" is the first file
  int answer;
};

void PrintTo(const AgainCase& c, std::ostream* os) {
  *os << c.name;
}

class FileWriterAgain : public ::testing::TestWithParam<AgainCase> {};

TEST_P(FileWriterAgain, TheSameBytesOnlyWhileTheLastFileIsAsWritten) {
  const AgainCase& c = GetParam();
  TempDir dir;
  const CapturedImage image = MakePhoto(96, 64, 32);
  FileImageWriter writer;
  const std::string first = dir / "first";
  ASSERT_EQ(
      WriteInFormat(writer, c.first, image, c.firstQuality, first.c_str(), OutputName::Generated),
      1);
  const std::string written = ReadBytes(first);
  c.between(dir);
  const std::string to = dir / c.to;
  const std::string before = std::filesystem::exists(to) ? ReadBytes(to) : std::string();
  const OutputName name = std::string(c.to) == "first" ? OutputName::Chosen : OutputName::Generated;
  EXPECT_EQ(writer.WriteAgain(c.again, c.againQuality, to.c_str(), name), c.answer);
  if (c.answer == 1) {
    EXPECT_TRUE(ReadBytes(to) == written) << "the very bytes";
    // What a write of the picture itself gives there.
    FileImageWriter plain;
    const std::string fresh = dir / "fresh";
    ASSERT_EQ(
        WriteInFormat(plain, c.again, image, c.againQuality, fresh.c_str(), OutputName::Generated),
        1);
    EXPECT_TRUE(ReadBytes(fresh) == ReadBytes(to)) << "as the picture written again";
    // And from the copy the next copy.
    if (to != first) std::filesystem::remove(first);
    const std::string next = dir / "next";
    EXPECT_EQ(writer.WriteAgain(c.again, c.againQuality, next.c_str(), OutputName::Generated), 1);
    EXPECT_TRUE(ReadBytes(next) == written);
  } else if (std::string(c.to) != "first") {
    EXPECT_TRUE((std::filesystem::exists(to) ? ReadBytes(to) : std::string()) == before)
        << "nothing is made or replaced";
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".glimmerbox.saving-"));
}

const auto kUntouched = [](const TempDir&) {};

INSTANTIATE_TEST_SUITE_P(
    , FileWriterAgain,
    ::testing::Values(
        AgainCase{"Bmp", OutputFormat::Bmp, 0, kUntouched, OutputFormat::Bmp, 0, "second", 1},
        AgainCase{"Png", OutputFormat::Png, 0, kUntouched, OutputFormat::Png, 0, "second", 1},
        AgainCase{"JpegOfTheSameQuality", OutputFormat::Jpeg, 60, kUntouched, OutputFormat::Jpeg,
                  60, "second", 1},
        AgainCase{"TheQualityOfNoJpegCounts", OutputFormat::Bmp, 10, kUntouched, OutputFormat::Bmp,
                  90, "second", 1},
        AgainCase{"UnderItsOwnName", OutputFormat::Bmp, 0, kUntouched, OutputFormat::Bmp, 0,
                  "first", 1},
        AgainCase{"JpegOfAnotherQuality", OutputFormat::Jpeg, 60, kUntouched, OutputFormat::Jpeg,
                  61, "second", kNotCopied},
        AgainCase{"AnotherFormat", OutputFormat::Png, 0, kUntouched, OutputFormat::Bmp, 0, "second",
                  kNotCopied},
        AgainCase{"TheLastFileRemoved", OutputFormat::Bmp, 0,
                  [](const TempDir& d) { std::filesystem::remove(d / "first"); }, OutputFormat::Bmp,
                  0, "second", kNotCopied},
        AgainCase{"TheLastFileChanged", OutputFormat::Bmp, 0,
                  [](const TempDir& d) {
                    std::string bytes = ReadBytes(d / "first");
                    bytes[100] ^= 1;
                    // The same size: told by the modification time, which the file system's clock
                    // gives in ticks of a few milliseconds.
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    const UniqueFd fd(::open((d / "first").c_str(), O_WRONLY));
                    ASSERT_EQ(::pwrite(fd.get(), bytes.data() + 100, 1, 100), 1);
                  },
                  OutputFormat::Bmp, 0, "second", kNotCopied},
        AgainCase{"TheLastFileGrew", OutputFormat::Bmp, 0,
                  [](const TempDir& d) {
                    const UniqueFd fd(::open((d / "first").c_str(), O_WRONLY | O_APPEND));
                    ASSERT_EQ(::write(fd.get(), "x", 1), 1);
                  },
                  OutputFormat::Bmp, 0, "second", kNotCopied},
        AgainCase{"TheLastFileReplaced", OutputFormat::Bmp, 0,
                  [](const TempDir& d) {
                    WriteBytes(d / "other", ReadBytes(d / "first"));
                    std::filesystem::rename(d / "other", d / "first");
                  },
                  OutputFormat::Bmp, 0, "second", kNotCopied},
        AgainCase{"ATakenName", OutputFormat::Bmp, 0,
                  [](const TempDir& d) { WriteBytes(d / "second", kPlanted); }, OutputFormat::Bmp,
                  0, "second", kNameTaken}),
    [](const auto& info) { return std::string(info.param.name); });

// A picture held where the screen's rows lie, as the window's captures are, leaves its file to be
// written again as a picture in the block does.
TEST(FileWriter, AHeldPictureIsWrittenAgain) {
  TempDir dir;
  const CapturedImage photo = MakePhoto(96, 64, 32);
  CapturedImage held;
  ASSERT_EQ(held.HoldInPlace(photo.Rows()), 1);
  const struct {
    OutputFormat format;
    int quality;
  } cases[] = {{OutputFormat::Bmp, 0}, {OutputFormat::Jpeg, 75}, {OutputFormat::Png, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    FileImageWriter writer;
    const std::string first = dir / "first", second = dir / "second";
    ASSERT_EQ(WriteInFormat(writer, c.format, held, c.quality, first.c_str(), OutputName::Chosen),
              1);
    EXPECT_EQ(writer.WriteAgain(c.format, c.quality, second.c_str(), OutputName::Chosen), 1);
    EXPECT_TRUE(ReadBytes(second) == ReadBytes(first));
  }
}

// A write that failed leaves no last file to copy, though the one before is still there.
TEST(FileWriter, NothingAgainAfterAFailedWrite) {
  TempDir dir;
  const CapturedImage image = MakePhoto(16, 16, 32);
  FileImageWriter writer;
  const std::string first = dir / "first.bmp", second = dir / "second.bmp";
  ASSERT_EQ(writer.WriteBmp(image, first.c_str(), OutputName::Chosen), 1);
  const std::string missing = dir / "no/such/folder.bmp";
  ASSERT_EQ(writer.WriteBmp(image, missing.c_str(), OutputName::Chosen), 0);
  EXPECT_EQ(writer.WriteAgain(OutputFormat::Bmp, 0, second.c_str(), OutputName::Chosen),
            kNotCopied);
  EXPECT_FALSE(std::filesystem::exists(second));
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceIsOurs = false;  // the sanitizer reserves terabytes of shadow
#else
constexpr bool kAddressSpaceIsOurs = true;
#endif

// Caps the child's address space a little above what it uses now, so that any large allocation
// fails.
bool LimitAddressSpace() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return false;
  unsigned long pages = 0;
  bool read = std::fscanf(statm, "%lu", &pages) == 1;
  std::fclose(statm);
  rlim_t bytes = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (32 << 20);
  struct rlimit space = {bytes, bytes};
  return read && ::setrlimit(RLIMIT_AS, &space) == 0;
}

// With no more than 32 MiB beyond a picture of 8192 x 8192, never touched: 32-bit rows go to the
// library as they are and the file is written; 16-bit rows must first be widened into 192 MiB of
// RGB rows, which cannot be had, and the writer returns 0 and leaves no file.
TEST(WriterMemory, JpegNeedsNoCopyOfThirtyTwoBitRowsAndRecoversWithoutMemoryForSixteenBitOnes) {
  if (!kAddressSpaceIsOurs)
    GTEST_SKIP() << "an address-space limit cannot be set under AddressSanitizer";
  for (auto [bits, written] : {std::pair{uint16_t{32}, true}, std::pair{uint16_t{16}, false}}) {
    SCOPED_TRACE(bits);
    TempDir dir;
    std::string path = dir / "big.jpg";
    // Named captures: clang before 16 cannot capture a structured binding.
    auto child = [&, bits = bits, written = written] {
      CapturedImage image;
      if (image.Prepare(8192, 8192, bits) != 1 || !LimitAddressSpace()) std::_Exit(2);
      int result = WriteJpegFile(&image.header(), image.pixels(), 75, path.c_str());
      std::_Exit(result == (written ? 1 : 0) && std::filesystem::exists(path) == written ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
  }
}

// 16-bit rows are widened into 192 MiB of RGB rows and 32-bit ones filtered into as much, which
// 32 MiB beyond the picture cannot hold: the writer says so, and the file it had begun is gone.
TEST(WriterMemory, PngWithoutMemoryForItsRowsLeavesNothing) {
  if (!kAddressSpaceIsOurs)
    GTEST_SKIP() << "an address-space limit cannot be set under AddressSanitizer";
  for (const uint16_t bits : {uint16_t{16}, uint16_t{32}}) {
    SCOPED_TRACE(bits);
    TempDir dir;
    const std::string path = dir / "big.png";
    auto child = [&] {
      CapturedImage image;
      if (image.Prepare(8192, 8192, bits) != 1 || !LimitAddressSpace()) std::_Exit(2);
      errno = 0;
      const int result = WritePngFile(&image.header(), image.pixels(), path.c_str());
      std::_Exit(result == 0 && errno == ENOMEM && std::filesystem::is_empty(dir.path()) ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
  }
}

TEST(WriterMemory, ImageThatCannotGrowKeepsItsBlock) {
  if (!kAddressSpaceIsOurs)
    GTEST_SKIP() << "an address-space limit cannot be set under AddressSanitizer";
  auto child = [] {
    CapturedImage image = MakePhoto(64, 64, 32);
    BitmapInfoHeader before = image.header();
    const uint8_t* block = image.pixels();
    if (!LimitAddressSpace()) std::_Exit(2);
    bool unchanged = image.Prepare(8192, 8192, 32) == 0 && image.pixels() == block &&
                     image.capacity() == 64 * 64 * 4 &&
                     std::memcmp(&image.header(), &before, sizeof before) == 0 &&
                     image.pixels()[0] != 0;
    std::_Exit(unchanged ? 0 : 1);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
