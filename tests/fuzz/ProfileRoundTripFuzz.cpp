// Any bytes as a settings file: reading never fails, a save keeps every line that is not one of
// the eleven keys, and what a save wrote reads back as the same values and saves to itself.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "settings/ProfileFile.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"

namespace {

std::vector<std::string_view> SplitLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    size_t lf = bytes.find('\n');
    std::string_view line = bytes.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    bytes.remove_prefix(lf == std::string_view::npos ? bytes.size() : lf + 1);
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

void Check(bool condition) {
  if (!condition) std::abort();
}

// What a read gives of a text value as a save writes it: blanks at its ends trimmed (a cut to the
// read limit may have left some) and one pair of enclosing quotes taken off.
CaptureSettings AsReadBack(CaptureSettings s) {
  for (std::string* text : {&s.SeqStillFileDir, &s.SeqStillFilePrefix}) {
    text->erase(text->find_last_not_of(" \t") + 1);
    text->erase(0, text->find_first_not_of(" \t"));
    if (text->size() >= 2 && (text->front() == '"' || text->front() == '\'') &&
        text->back() == text->front())
      *text = text->substr(1, text->size() - 2);
  }
  return s;
}

std::string SaveOf(std::string_view bytes) {
  ProfileFile file{std::string(bytes)};
  WriteSettings(ReadSettings(file), file);
  return file.Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  CaptureSettings loaded = ReadSettings(ProfileFile{std::string(input)});
  std::string saved = SaveOf(input);
  const CaptureSettings reread = ReadSettings(ProfileFile{saved});
  Check(reread == AsReadBack(loaded));
  // Values that a read gives back as they are saved once and for all: a second save changes
  // nothing.
  if (AsReadBack(reread) == reread) Check(SaveOf(saved) == saved);

  // Every line not ours comes through, in its order.
  std::vector<std::string_view> out = SplitLines(saved);
  size_t next = 0;
  for (std::string_view line : SplitLines(input)) {
    if (MayBeOwned(line)) continue;
    while (next < out.size() && out[next] != line)
      ++next;
    Check(next < out.size());
    ++next;
  }
  return 0;
}
