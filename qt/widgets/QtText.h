#pragma once

#include <QString>
#include <string_view>

#include "core/resources/StringTable.h"

// The core's texts are UTF-8 byte strings; Qt shows them as QString.
namespace QtText {

inline QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The string table's text with the given id.
inline QString Caption(int id) {
  return FromUtf8(StringTable::Load(id));
}

}  // namespace QtText
