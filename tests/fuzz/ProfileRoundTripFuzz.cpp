// Any bytes as a settings file: reading never fails, a save keeps every line that is not one of
// the key table's keys with its own line end, the lines it adds end as the file's do, a byte-order
// mark changes nothing, and what a save wrote reads back as the very values read and saves to
// itself.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/ProfileFile.h"
#include "core/settings/SettingKeys.h"
#include "core/settings/SettingsStore.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct Line {
  std::string_view text;
  std::string_view end;  // "\r\n", "\n", "\r", or nothing for a last line without one
  bool operator==(const Line&) const = default;
};

std::vector<Line> SplitLines(std::string_view bytes) {
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  std::vector<Line> lines;
  while (!bytes.empty()) {
    const size_t at = bytes.find_first_of("\r\n");
    if (at == std::string_view::npos) {
      lines.push_back({bytes, {}});
      break;
    }
    const size_t endSize = bytes.substr(at, 2) == "\r\n" ? 2 : 1;
    lines.push_back({bytes.substr(0, at), bytes.substr(at, endSize)});
    bytes.remove_prefix(at + endSize);
  }
  return lines;
}

// True for a line that a save may rewrite: "name = value" with one of our key names.
bool MayBeOwned(std::string_view line) {
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  std::string_view name = line.substr(0, eq);
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t'))
    name.remove_prefix(1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
    name.remove_suffix(1);
  for (const SettingKey& key : kSettingKeys) {
    if (name.size() != key.key.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i)
      same = (name[i] | 0x20) == (key.key[i] | 0x20);
    if (same) return true;
  }
  return false;
}

// The kinds of line end that the lines hold.
std::set<std::string_view> LineEnds(const std::vector<Line>& lines) {
  std::set<std::string_view> ends;
  for (const Line& line : lines)
    if (!line.end.empty()) ends.insert(line.end);
  return ends;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string SaveOf(std::string_view bytes) {
  ProfileFile file{std::string(bytes)};
  WriteSettings(ReadSettings(file), file);
  return file.Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const CaptureSettings loaded = ReadSettings(ProfileFile{std::string(input)});
  const std::string saved = SaveOf(input);
  // Whatever was read comes back: blanks at the ends of a text, quotes around it, its length.
  Check(ReadSettings(ProfileFile{saved}) == loaded);
  Check(SaveOf(saved) == saved);

  // A byte-order mark at the start is no part of what is read, and a save keeps it.
  if (!input.starts_with(kByteOrderMark)) {
    const std::string marked = std::string(kByteOrderMark).append(input);
    Check(ReadSettings(ProfileFile{marked}) == loaded);
    Check(SaveOf(marked) == std::string(kByteOrderMark).append(saved));
  }

  // Every line not ours comes through, in its order and with its line end; a last line without
  // one may get one.
  const std::vector<Line> in = SplitLines(input), out = SplitLines(saved);
  size_t next = 0;
  for (const Line& line : in) {
    if (MayBeOwned(line.text)) continue;
    while (next < out.size() &&
           !(out[next] == line || (line.end.empty() && out[next].text == line.text)))
      ++next;
    Check(next < out.size());
    ++next;
  }

  // A file of one kind of line end keeps to it, and one without any gets CR LF.
  const std::set<std::string_view> before = LineEnds(in), after = LineEnds(out);
  if (before.size() <= 1)
    Check(after == (before.empty() ? std::set<std::string_view>{"\r\n"} : before));
  return 0;
}
