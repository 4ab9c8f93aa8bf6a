#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/control/PreviewGeometry.h"

namespace {

struct FitCase {
  const char* name;
  int paneWidth, paneHeight, imageWidth, imageHeight;
  PreviewGeometry expected;
};

void PrintTo(const FitCase& c, std::ostream* os) {
  *os << c.name;
}

class FitIntoPaneTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitIntoPaneTest, PlacesThePicture) {
  const FitCase& c = GetParam();
  const PreviewGeometry got = FitIntoPane(c.paneWidth, c.paneHeight, c.imageWidth, c.imageHeight);
  EXPECT_EQ(got.x, c.expected.x);
  EXPECT_EQ(got.y, c.expected.y);
  EXPECT_EQ(got.width, c.expected.width);
  EXPECT_EQ(got.height, c.expected.height);
}

INSTANTIATE_TEST_SUITE_P(
    Pane236x155, FitIntoPaneTest,
    ::testing::Values(
        FitCase{"Tall1024x768", 236, 155, 1024, 768, {15, 0, 206, 155}},
        // 132.75 rows drop their fraction; the odd 23 rows left over put 11 above and 12 below.
        FitCase{"Wide1920x1080", 236, 155, 1920, 1080, {0, 11, 236, 132}},
        FitCase{"EqualProducts472x310", 236, 155, 472, 310, {0, 0, 236, 155}},
        FitCase{"Tall100x400", 236, 155, 100, 400, {99, 0, 38, 155}},
        FitCase{"SmallerThanThePane30x20", 236, 155, 30, 20, {2, 0, 232, 155}},
        // One column short of the pane's proportions: the one free column is on the right.
        FitCase{"OddColumnGoesRight", 236, 155, 235, 155, {0, 0, 235, 155}},
        // One row short: the one free row is below.
        FitCase{"OddRowGoesBelow", 236, 155, 236, 154, {0, 0, 236, 154}},
        // 25 free columns: 12 on the left, 13 on the right.
        FitCase{"OddColumnsSplit", 236, 155, 211, 155, {12, 0, 211, 155}},
        FitCase{"ZeroWidth", 236, 155, 0, 768, {}}, FitCase{"ZeroHeight", 236, 155, 1024, 0, {}},
        FitCase{"NegativeHeight", 236, 155, 1024, -768, {}},
        // 20000000 x 155 does not fit 32 bits: a wrapped product would place it anywhere.
        FitCase{"CrossProductBeyond32Bits", 236, 155, 20000000, 1, {}},
        FitCase{"ZeroPane", 0, 0, 1024, 768, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
