#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "TestPictures.h"
#include "image/BmpWriter.h"
#include "image/JpegWriter.h"
#include "support/TempDir.h"

namespace {

// Both writers meet the file system alike.
struct Writer {
  const char* name;
  int (*write)(const CapturedImage& image, const std::string& path, OutputName name);
};

int WriteBmp(const CapturedImage& image, const std::string& path,
             OutputName name = OutputName::Chosen) {
  return WriteBmpFile(&image.header(), image.pixels(), path.c_str(), name);
}

int WriteJpeg(const CapturedImage& image, const std::string& path,
              OutputName name = OutputName::Chosen) {
  return WriteJpegFile(&image.header(), image.pixels(), 75, path.c_str(), name);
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

INSTANTIATE_TEST_SUITE_P(Writers, WriterFiles,
                         ::testing::Values(Writer{"Bmp", WriteBmp}, Writer{"Jpeg", WriteJpeg}));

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
