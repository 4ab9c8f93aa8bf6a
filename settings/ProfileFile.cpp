#include "settings/ProfileFile.h"

#include <algorithm>

#include "base/AsciiCase.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back()))
    s.remove_suffix(1);
  return s;
}

// The name of a section header line, or nothing when the line is not one.
std::optional<std::string_view> HeaderName(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

struct KeyLine {
  std::string_view key;
  std::string_view value;
};

std::optional<KeyLine> ParseKeyLine(std::string_view line) {
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  // A value ends where a C string or a line would: at a NUL byte or a lone carriage return.
  std::string_view value = line.substr(eq + 1);
  value = Trim(value.substr(0, value.find_first_of({"\0\r", 2})));
  // Quotes around a value are the file's, not the value's: "a b" and 'a b' read as a b.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return KeyLine{Trim(line.substr(0, eq)), value};
}

}  // namespace

ProfileFile::Line ProfileFile::LineAt(size_t begin) const {
  const size_t lf = bytes_.find('\n', begin);
  Line line{begin, 0, lf == std::string::npos ? bytes_.size() : lf + 1};
  line.textEnd = line.end;
  if (line.textEnd > begin && bytes_[line.textEnd - 1] == '\n') --line.textEnd;
  if (line.textEnd > begin && bytes_[line.textEnd - 1] == '\r') --line.textEnd;
  return line;
}

std::string_view ProfileFile::Text(const Line& line) const {
  return std::string_view(bytes_).substr(line.begin, line.textEnd - line.begin);
}

std::vector<std::optional<std::string>> ProfileFile::Get(
    std::string_view section, std::span<const std::string_view> keys) const {
  std::vector<std::optional<std::string>> values(keys.size());
  bool inSection = false;
  for (size_t at = 0; at < bytes_.size();) {
    const Line line = LineAt(at);
    at = line.end;
    const std::string_view text = Text(line);
    if (auto name = HeaderName(text)) {
      if (inSection) break;  // only the first section of the name counts
      inSection = EqualsIgnoringAsciiCase(*name, section);
      continue;
    }
    if (!inSection) continue;
    auto parsed = ParseKeyLine(text);
    if (!parsed) continue;
    for (size_t i = 0; i < keys.size(); ++i)
      if (!values[i] && EqualsIgnoringAsciiCase(parsed->key, keys[i]))
        values[i] = std::string(parsed->value);
  }
  return values;
}

void ProfileFile::Set(std::string_view section, std::span<const Entry> entries) {
  std::vector<std::string> written;
  for (const Entry& entry : entries) {
    const std::string_view value = entry.value.substr(0, entry.value.find_first_of({"\0\r\n", 3}));
    written.push_back(std::string(entry.key).append("=").append(value).append("\r\n"));
  }

  // One walk finds the section, the first line of each key in it, and its last line that is
  // not blank.
  std::optional<Line> header, lastFilled;
  std::vector<std::optional<Line>> found(entries.size());
  for (size_t at = 0; at < bytes_.size();) {
    const Line line = LineAt(at);
    at = line.end;
    const std::string_view text = Text(line);
    if (auto name = HeaderName(text)) {
      if (header) break;
      if (EqualsIgnoringAsciiCase(*name, section)) header = lastFilled = line;
      continue;
    }
    if (!header) continue;
    if (!Trim(text).empty()) lastFilled = line;
    auto parsed = ParseKeyLine(text);
    if (!parsed) continue;
    for (size_t i = 0; i < entries.size(); ++i)
      if (!found[i] && EqualsIgnoringAsciiCase(parsed->key, entries[i].key)) found[i] = line;
  }

  // Keys not there yet go after the section's last line that is not blank, so that a blank line
  // before the next section stays where it was; a missing section goes at the end of the file.
  std::string added;
  for (size_t i = 0; i < entries.size(); ++i)
    if (!found[i]) added += written[i];
  size_t addedAt = bytes_.size();
  std::string_view lineEnd;
  if (header) {
    addedAt = lastFilled->end;
    const bool rewritten = std::any_of(found.begin(), found.end(), [&](const auto& line) {
      return line && line->begin == lastFilled->begin;
    });
    if (!rewritten && !added.empty() && bytes_[addedAt - 1] != '\n')
      lineEnd = lastFilled->end > lastFilled->textEnd ? "\n" : "\r\n";
  } else {
    added = std::string("[").append(section).append("]\r\n") + added;
    if (!bytes_.empty() && bytes_.back() != '\n') lineEnd = bytes_.back() == '\r' ? "\n" : "\r\n";
  }

  // The new bytes in one go: the replaced lines, the line end a last line lacked, the additions.
  std::vector<std::pair<Line, const std::string*>> replaced;
  for (size_t i = 0; i < entries.size(); ++i)
    if (found[i]) replaced.emplace_back(*found[i], &written[i]);
  std::sort(replaced.begin(), replaced.end(),
            [](const auto& a, const auto& b) { return a.first.begin < b.first.begin; });
  std::string bytes;
  bytes.reserve(bytes_.size() + added.size() + lineEnd.size() + 64 * replaced.size());
  size_t copied = 0;
  auto copyUpTo = [&](size_t end) {
    bytes.append(bytes_, copied, end - copied);
    copied = end;
  };
  for (const auto& [line, text] : replaced) {
    copyUpTo(line.begin);
    bytes += *text;
    copied = line.end;
  }
  copyUpTo(addedAt);
  bytes.append(lineEnd).append(added);
  copyUpTo(bytes_.size());
  bytes_ = std::move(bytes);
}
