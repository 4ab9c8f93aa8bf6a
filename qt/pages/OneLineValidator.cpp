#include "qt/pages/OneLineValidator.h"

#include <algorithm>

QValidator::State OneLineValidator::validate(QString& input, int& pos) const {
  auto isBreak = [](QChar c) { return c == u'\r' || c == u'\n' || c == u'\0'; };
  const auto first = std::find_if(input.cbegin(), input.cend(), isBreak);
  if (first == input.cend()) return Acceptable;
  const auto last = std::find_if(input.crbegin(), input.crend(), isBreak);
  // The text held no break before: the breaks came with what was just put in, which ends at the
  // cursor. Its first line stays, the rest of it goes.
  const qsizetype begin = first - input.cbegin();
  const qsizetype end = std::max<qsizetype>(pos, input.crend() - last);
  input.remove(begin, end - begin);
  pos = static_cast<int>(std::min<qsizetype>(pos, begin));
  return Acceptable;
}
