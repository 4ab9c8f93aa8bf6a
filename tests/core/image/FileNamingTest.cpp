#include "core/image/FileNaming.h"

#include <gtest/gtest.h>

namespace {

struct PathCase {
  std::string folder;
  int32_t subDir;
  std::string prefix;
  uint32_t count;
  int32_t type;
  std::string path;
};

void PrintTo(const PathCase& c, std::ostream* os) {
  *os << c.path;
}

class SequentialPathComposition : public ::testing::TestWithParam<PathCase> {};

TEST_P(SequentialPathComposition, Composes) {
  const PathCase& c = GetParam();
  EXPECT_EQ(ComposeSequentialPath({c.folder, c.subDir, c.prefix, c.count, c.type}), c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SequentialPathComposition,
    ::testing::Values(PathCase{"/cap", 0, "img", 7, 0, "/cap/img000007.bmp"},
                      PathCase{"/cap", 1, "img", 12345, 1, "/cap/012K/img012345.jpg"},
                      PathCase{"/cap", 1, "img", 999, 1, "/cap/000K/img000999.jpg"},
                      PathCase{"/cap", 1, "img", 1000, 1, "/cap/001K/img001000.jpg"},
                      PathCase{"/cap", 1, "img", 999999, 0, "/cap/999K/img999999.bmp"},
                      PathCase{"/cap", 1, "img", 1234567, 0, "/cap/1234K/img1234567.bmp"},
                      PathCase{"/cap", 0, "", 0, 0, "/cap/000000.bmp"},
                      PathCase{"/cap", 0, "img", 0, -1, "/cap/img000000.jpg"},
                      PathCase{"/cap", 0, "img", 0, 5, "/cap/img000000.jpg"},
                      PathCase{"/cap", 1, "img", 1000, 2, "/cap/001K/img001000.png"},
                      PathCase{"/cap", 0, "img", 0, 3, "/cap/img000000.jpg"},
                      PathCase{"/", 0, "img", 0, 0, "//img000000.bmp"},
                      PathCase{"", 0, "img", 3, 0, "/img000003.bmp"},
                      PathCase{"/写真/日々", 1, "画像", 42, 1, "/写真/日々/000K/画像000042.jpg"},
                      PathCase{"/a b", 0, " x", 1, 0, "/a b/ x000001.bmp"},
                      // A counter beyond 31 bits is printed as the same bits read signed.
                      PathCase{"/cap", 1, "", 4294967291u, 0, "/cap/4294967K/-00005.bmp"},
                      // No fixed buffer: a folder of any length comes through whole.
                      PathCase{std::string(300, 'f'), 1, "p", 5, 0,
                               std::string(300, 'f') + "/000K/p000005.bmp"}));

struct StepCase {
  const char* name;
  uint32_t count;
  std::string path;
  uint32_t next;
  bool wrapped;
};

void PrintTo(const StepCase& c, std::ostream* os) {
  *os << c.name;
}

class CounterStep : public ::testing::TestWithParam<StepCase> {};

// The path names the counter as it is; the counter moves on, and past 999999 starts again at 0.
TEST_P(CounterStep, NamesTheCounterThenAdvancesIt) {
  const StepCase& c = GetParam();
  const SequentialStep step = NextSequentialPath({"/cap", 1, "img", c.count, 0});
  EXPECT_EQ(step.path, c.path);
  EXPECT_EQ(step.next, c.next);
  EXPECT_EQ(step.wrapped, c.wrapped);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CounterStep,
    ::testing::Values(
        StepCase{"Advances", 7, "/cap/000K/img000007.bmp", 8, false},
        StepCase{"LastBeforeTheTop", 999998, "/cap/999K/img999998.bmp", 999999, false},
        StepCase{"TopWraps", 999999, "/cap/999K/img999999.bmp", 0, true},
        StepCase{"AboveTheRangeWrapsAtOnce", 1234567, "/cap/1234K/img1234567.bmp", 0, true},
        // The unsigned advance itself reaches 0: no wrap to tell of.
        StepCase{"TopOfTheUnsignedRangeRollsOverSilently", 4294967295u,
                 "/cap/4294967K/img-00001.bmp", 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CounterStep, BlanksAreAFolderName) {
  EXPECT_EQ(NextSequentialPath({" ", 0, "img", 7, 0}).path, " /img000007.bmp");
}

struct FormatCase {
  const char* path;
  OutputFormat format;
};

class ExtensionRule : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ExtensionRule, PicksTheWriter) {
  EXPECT_EQ(FormatForPath(GetParam().path), GetParam().format) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(
    Names, ExtensionRule,
    ::testing::Values(
        FormatCase{"x.bmp", OutputFormat::Bmp}, FormatCase{"x.BMP", OutputFormat::Bmp},
        FormatCase{"/a/x.Bmp", OutputFormat::Bmp}, FormatCase{".bmp", OutputFormat::Bmp},
        FormatCase{"x.jpg", OutputFormat::Jpeg}, FormatCase{"x.Jpg", OutputFormat::Jpeg},
        FormatCase{"x.JPG", OutputFormat::Jpeg}, FormatCase{"x.jpeg", OutputFormat::Refused},
        FormatCase{"x.png", OutputFormat::Png}, FormatCase{"x.PnG", OutputFormat::Png},
        FormatCase{"x.gif", OutputFormat::Refused}, FormatCase{"png", OutputFormat::Refused},
        FormatCase{"bmp", OutputFormat::Refused}, FormatCase{"", OutputFormat::Refused},
        FormatCase{"x.bmp ", OutputFormat::Refused}, FormatCase{"写真.bmp", OutputFormat::Bmp}));

}  // namespace
