#include "core/control/DataExchange.h"

#include <gtest/gtest.h>

namespace {

using DataExchange::Reading;

struct ReadCase {
  const char* text;
  uint32_t minimum, maximum;
  Reading reading;
  uint32_t value;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

class UnsignedEdit : public ::testing::TestWithParam<ReadCase> {};

TEST_P(UnsignedEdit, ReadsAsThePagesDo) {
  const ReadCase& c = GetParam();
  auto read = DataExchange::ReadUnsigned(c.text, c.minimum, c.maximum);
  EXPECT_EQ(read.reading, c.reading);
  if (c.reading != Reading::NotANumber) {
    EXPECT_EQ(read.value, c.value);
  }
}

constexpr uint32_t kMax = 4294967295u;

INSTANTIATE_TEST_SUITE_P(
    Texts, UnsignedEdit,
    ::testing::Values(
        ReadCase{" 12 ", 1, 60, Reading::Accepted, 12},
        ReadCase{"\t7\t", 1, 60, Reading::Accepted, 7}, ReadCase{"+5", 1, 60, Reading::Accepted, 5},
        ReadCase{"0", 0, 100, Reading::Accepted, 0}, ReadCase{"000", 0, 100, Reading::Accepted, 0},
        ReadCase{"007", 0, 100, Reading::Accepted, 7},
        ReadCase{"-1", 0, 100, Reading::NotANumber, 0},
        ReadCase{"1a", 1, 60, Reading::NotANumber, 0},
        ReadCase{"+0", 0, 100, Reading::NotANumber, 0},
        ReadCase{"abc", 1, 60, Reading::NotANumber, 0}, ReadCase{"", 1, 60, Reading::NotANumber, 0},
        ReadCase{"   ", 1, 60, Reading::NotANumber, 0},
        ReadCase{"+", 1, 60, Reading::NotANumber, 0},
        ReadCase{"1 2", 1, 60, Reading::NotANumber, 0},
        ReadCase{"１２", 1, 60, Reading::NotANumber, 0},
        ReadCase{"0", 1, 60, Reading::OutOfRange, 0},
        ReadCase{"61", 1, 60, Reading::OutOfRange, 61},
        ReadCase{"2", 3, 10, Reading::OutOfRange, 2},
        ReadCase{"1000000", 0, 999999, Reading::OutOfRange, 1000000},
        ReadCase{"101", 0, 100, Reading::OutOfRange, 101},
        ReadCase{"4294967295", 0, 999999, Reading::OutOfRange, kMax},
        ReadCase{"99999999999999999999", 0, 100, Reading::OutOfRange, kMax},
        // Only the first 31 characters count: the 5 here is never seen.
        ReadCase{"                               5", 1, 60, Reading::NotANumber, 0},
        ReadCase{"                              5x", 1, 60, Reading::Accepted, 5}));

TEST(UnsignedEdit, WritesPlainUnsignedDecimal) {
  EXPECT_EQ(DataExchange::WriteUnsigned(75), "75");
  EXPECT_EQ(DataExchange::WriteUnsigned(static_cast<uint32_t>(-1)), "4294967295");
}

TEST(UnsignedEdit, RangeMessageCarriesTheLimits) {
  EXPECT_EQ(DataExchange::RangeMessage(1, 60), "1 から 60 までの整数を入力してください。");
  EXPECT_EQ(DataExchange::RangeMessage(0, 999999), "0 から 999999 までの整数を入力してください。");
}

TEST(CheckBox, ValuesOutsideItsStatesShowAsUnticked) {
  for (auto [field, shown] : {std::pair{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}, {7, 0}})
    EXPECT_EQ(DataExchange::CheckBoxValue(field), shown) << field;
}

}  // namespace
