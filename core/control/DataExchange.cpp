/*
 * Converts between the text of edits and unsigned numbers and words the message for one out of
 * range, keeping no state between calls.
 */
#include "core/control/DataExchange.h"

#include <algorithm>
#include <utility>

#include "core/resources/StringTable.h"

namespace DataExchange {

NumberRead ReadUnsigned(std::string_view text, uint32_t minimum, uint32_t maximum) {
  text = text.substr(0, 31);
  auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  size_t i = 0;
  while (i < text.size() && isBlank(text[i]))
    ++i;
  // Looked at before a sign is skipped: "0" and "000" are accepted as zero, while "+0" ends as
  // NotANumber.
  const bool writtenAsZero = i < text.size() && text[i] == '0';
  if (i < text.size() && text[i] == '-') return {Reading::NotANumber, 0};
  if (i < text.size() && text[i] == '+') ++i;
  uint64_t value = 0;
  const size_t digits = i;
  // Capped after each digit, so the 64-bit step cannot overflow however many digits follow:
  // 4294967296 becomes 4294967295 and stays there.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(text[i] - '0'), UINT32_MAX);
  const bool hadDigits = i > digits;
  while (i < text.size() && isBlank(text[i]))
    ++i;
  if (!hadDigits || i != text.size() || (value == 0 && !writtenAsZero))
    return {Reading::NotANumber, 0};
  const auto number = static_cast<uint32_t>(value);
  return {number < minimum || number > maximum ? Reading::OutOfRange : Reading::Accepted, number};
}

std::string WriteUnsigned(uint32_t value) {
  return std::to_string(value);
}

std::string RangeMessage(uint32_t minimum, uint32_t maximum) {
  std::string message = StringTable::Text(StringTable::kOutOfRange);
  // Each mark is replaced once, and a text without it stays as it is; with 1 and 100, "%1 to %2"
  // becomes "1 to 100".
  for (const auto& [mark, number] : {std::pair{"%1", minimum}, std::pair{"%2", maximum}})
    if (const size_t at = message.find(mark); at != std::string::npos)
      message.replace(at, 2, std::to_string(number));
  return message;
}

int32_t CheckBoxValue(int32_t field) {
  return field >= 0 && field <= 2 ? field : 0;
}

}  // namespace DataExchange
