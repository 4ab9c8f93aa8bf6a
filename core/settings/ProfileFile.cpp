#include "core/settings/ProfileFile.h"

#include <algorithm>

#include "core/base/AsciiCase.h"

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

// What a read makes of the text after a key's "=": it ends where a C string would, at a NUL byte;
// blanks at its ends go; quotes around it are the file's, not the value's: "a b" and 'a b' read
// as a b.
std::string_view ValueAsRead(std::string_view text) {
  std::string_view value = Trim(text.substr(0, text.find('\0')));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return value;
}

std::optional<KeyLine> ParseKeyLine(std::string_view line) {
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return KeyLine{Trim(line.substr(0, eq)), ValueAsRead(line.substr(eq + 1))};
}

// A value as a line holds it so that a read gives it back as it is: in double quotes when a read
// would take something off, blanks at its ends or a pair of quotes around it. A value is one line:
// it is cut where a read would end it, and a line break in it can never make lines of its own.
std::string WrittenValue(std::string_view value) {
  value = value.substr(0, value.find_first_of({"\0\r\n", 3}));
  if (ValueAsRead(value) == value) return std::string(value);
  return std::string("\"").append(value).append("\"");
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

size_t ProfileFile::FirstLine() const {
  return bytes_.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
}

ProfileFile::Line ProfileFile::LineAt(size_t begin) const {
  const size_t brk = bytes_.find_first_of("\r\n", begin);
  if (brk == std::string::npos) return Line{begin, bytes_.size(), bytes_.size()};
  const bool crLf = bytes_[brk] == '\r' && brk + 1 < bytes_.size() && bytes_[brk + 1] == '\n';
  return Line{begin, brk, brk + (crLf ? 2 : 1)};
}

std::string_view ProfileFile::Text(const Line& line) const {
  return std::string_view(bytes_).substr(line.begin, line.textEnd - line.begin);
}

std::string_view ProfileFile::NewLineEnd() const {
  const Line first = LineAt(FirstLine());
  if (first.end == first.textEnd) return "\r\n";
  return std::string_view(bytes_).substr(first.textEnd, first.end - first.textEnd);
}

std::vector<std::optional<std::string>> ProfileFile::Get(
    std::string_view section, std::span<const std::string_view> keys) const {
  std::vector<std::optional<std::string>> values(keys.size());
  bool inSection = false;
  for (size_t at = FirstLine(); at < bytes_.size();) {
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
  const std::string_view lineEnd = NewLineEnd();
  std::vector<std::string> written;
  for (const Entry& entry : entries)
    written.push_back(std::string(entry.key).append("=").append(WrittenValue(entry.value)));

  // One walk finds the section, the first line of each key in it, and its last line that is
  // not blank.
  std::optional<Line> header, lastFilled;
  std::vector<std::optional<Line>> found(entries.size());
  for (size_t at = FirstLine(); at < bytes_.size();) {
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
    if (!found[i]) added.append(written[i]).append(lineEnd);
  size_t addedAt = bytes_.size();
  // Whether the line that the additions follow lacks a line end: the last line of the file may.
  bool open = false;
  if (header) {
    addedAt = lastFilled->end;
    open = lastFilled->end == lastFilled->textEnd;
  } else {
    added = std::string("[").append(section).append("]").append(lineEnd) + added;
    open = bytes_.size() > FirstLine() && bytes_.back() != '\n' && bytes_.back() != '\r';
  }
  const std::string_view separator = open && !added.empty() ? lineEnd : std::string_view();
  // In a file of mixed line ends, a lone CR just before the LF of the next line would make one
  // line end of the two, and that line would be lost.
  if (added.ends_with('\r') && addedAt < bytes_.size() && bytes_[addedAt] == '\n') added += '\n';

  // The new bytes in one go: the replaced texts, each line keeping its own line end, the line end
  // a last line lacked, the additions.
  std::vector<std::pair<Line, const std::string*>> replaced;
  for (size_t i = 0; i < entries.size(); ++i)
    if (found[i]) replaced.emplace_back(*found[i], &written[i]);
  std::sort(replaced.begin(), replaced.end(),
            [](const auto& a, const auto& b) { return a.first.begin < b.first.begin; });
  std::string bytes;
  bytes.reserve(bytes_.size() + added.size() + separator.size() + 64 * replaced.size());
  size_t copied = 0;
  auto copyUpTo = [&](size_t end) {
    bytes.append(bytes_, copied, end - copied);
    copied = end;
  };
  for (const auto& [line, text] : replaced) {
    copyUpTo(line.begin);
    bytes += *text;
    copied = line.textEnd;
  }
  copyUpTo(addedAt);
  bytes.append(separator).append(added);
  copyUpTo(bytes_.size());
  bytes_ = std::move(bytes);
}
