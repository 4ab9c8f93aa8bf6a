#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// How the settings pages move numbers between their fields and their edits.
namespace DataExchange {

enum class Reading {
  Accepted,
  NotANumber,  // the string table's kNotANumber
  OutOfRange,  // RangeMessage; the number is stored all the same
};

struct NumberRead {
  Reading reading;
  uint32_t value;  // meaningful unless NotANumber
};

// Reads an edit's text as an unsigned number in [minimum, maximum]: its first 31 characters,
// blanks around the number skipped, a "+" taken and a "-" refused, beyond 32 bits 4294967295,
// nothing else after the number, and 0 only where the number is written with a "0".
NumberRead ReadUnsigned(std::string_view text, uint32_t minimum, uint32_t maximum);

// The field as an edit shows it: plain unsigned decimal, so -1 shows as 4294967295.
std::string WriteUnsigned(uint32_t value);

// The string table's kOutOfRange with the range's ends put in.
std::string RangeMessage(uint32_t minimum, uint32_t maximum);

// A check box shows 0, 1 or 2; any other field value becomes 0 first.
int32_t CheckBoxValue(int32_t field);

}  // namespace DataExchange
