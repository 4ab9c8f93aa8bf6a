#include "core/settings/SettingsStore.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "core/base/FileStat.h"
#include "core/base/FollowLinks.h"
#include "core/settings/ProfileFile.h"
#include "core/settings/ProfileStorage.h"
#include "core/settings/SettingKeys.h"

namespace {

// A profile read copies at most this many bytes of a number's value. A folder or a prefix is read
// whole, as it was written: cut, it would name another place.
constexpr size_t kMaxNumberBytes = 511;

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

int32_t ReadInteger(const SettingKey& key, const std::string& text) {
  return text.empty() ? ParseProfileInteger(key.defaultText) : ParseProfileInteger(text);
}

int32_t ReadFlag(const std::string& text) {
  return !text.empty() && text != "0" ? 1 : 0;
}

// The key table's runs of keys of one section, in file order: each is read and written in one
// walk over the file.
template <class Visit>
void ForEachSection(Visit visit) {
  const std::span<const SettingKey> all(kSettingKeys);
  for (size_t begin = 0; begin < all.size();) {
    size_t end = begin + 1;
    while (end < all.size() && all[end].section == all[begin].section)
      ++end;
    visit(all.subspan(begin, end - begin));
    begin = end;
  }
}

// The system's words for error, or otherwise when no call failed.
std::string SystemWords(int error, const char* otherwise) {
  return error != 0 ? std::strerror(error) : otherwise;
}

// Why the file at path was not read: what is there, else the words for the call that failed.
std::string RefusalOf(const std::string& path, int error) {
  if (const std::optional<FileStatus> info = StatusOf(path, LastLink::Followed)) {
    if (info->kind != FileKind::Regular) return "not a regular file";
    if (info->size > kMaxProfileBytes) return "larger than 16 MiB";
  }
  return SystemWords(error, "could not be read whole");
}

}  // namespace

int32_t ParseProfileInteger(std::string_view text) {
  size_t i = 0;
  auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < text.size() && isSpace(text[i]))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = std::min(value * 10 + (text[i] - '0'), kLimit);
  }
  if (negative) value = -value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

CaptureSettings ReadSettings(const ProfileFile& file) {
  CaptureSettings settings;
  ForEachSection([&](std::span<const SettingKey> keys) {
    std::vector<std::string_view> names;
    for (const SettingKey& key : keys)
      names.push_back(key.key);
    const std::vector<std::optional<std::string>> values = file.Get(keys.front().section, names);
    for (size_t i = 0; i < keys.size(); ++i) {
      const SettingKey& key = keys[i];
      std::string text = values[i].value_or(std::string(key.defaultText));
      if (key.kind != SettingKind::Text && text.size() > kMaxNumberBytes)
        text.resize(kMaxNumberBytes);
      std::visit(Overloaded{[&](int32_t CaptureSettings::*field) {
                              settings.*field = key.kind == SettingKind::Flag
                                                    ? ReadFlag(text)
                                                    : ReadInteger(key, text);
                            },
                            [&](std::string CaptureSettings::*field) { settings.*field = text; }},
                 key.field);
    }
  });
  return settings;
}

CaptureSettings LoadSettings(const std::string& path) {
  const std::optional<std::string> target = FollowLinks(path);
  if (!target) return ReadSettings(ProfileFile());
  // Loaded once, at the start: the time to clear away what saves that were killed left.
  RemoveStaleTemporaries(*target);
  return ReadSettings(ReadProfile(*target).file);
}

void WriteSettings(const CaptureSettings& settings, ProfileFile& file) {
  ForEachSection([&](std::span<const SettingKey> keys) {
    std::vector<std::string> texts;
    for (const SettingKey& key : keys) {
      texts.push_back(std::visit(
          Overloaded{[&](int32_t CaptureSettings::*field) {
                       int32_t value = settings.*field;
                       if (key.kind == SettingKind::Flag) value = value != 0 ? 1 : 0;
                       return std::to_string(value);
                     },
                     [&](std::string CaptureSettings::*field) { return settings.*field; }},
          key.field));
    }
    std::vector<ProfileFile::Entry> entries;
    for (size_t i = 0; i < keys.size(); ++i)
      entries.push_back({keys[i].key, texts[i]});
    file.Set(keys.front().section, entries);
  });
}

namespace {

// Reads the file at path, lets change alter it, and replaces it; as SaveSettings says.
template <class Change>
bool Rewrite(const std::string& path, std::string* failure, Change change) {
  const auto failed = [failure](std::string why) {
    if (failure != nullptr) *failure = std::move(why);
    return false;
  };
  // A link stays a link: what it names is saved, in that file's own folder.
  errno = 0;
  const std::optional<std::string> target = FollowLinks(path);
  if (!target) return failed(SystemWords(errno, "links that go round in circles"));
  ProfileRead read = ReadProfile(*target);
  if (read.outcome == ProfileRead::Outcome::Refused) return failed(RefusalOf(*target, errno));
  change(read.file);
  CreateProfileFolder(*target);
  errno = 0;
  if (ReplaceProfileFile(*target, read.file.Bytes())) return true;
  // Only the read-only test fails without a call that failed.
  return failed(SystemWords(errno, "a read-only file"));
}

}  // namespace

bool SaveSettings(const CaptureSettings& settings, const std::string& path, std::string* failure) {
  return Rewrite(path, failure, [&](ProfileFile& file) { WriteSettings(settings, file); });
}

bool SaveCounter(int32_t counter, const std::string& path, std::string* failure) {
  const SettingKey& key = KeyOf(&CaptureSettings::SeqStillFileCount);
  const std::string text = std::to_string(counter);
  const ProfileFile::Entry entry{key.key, text};
  return Rewrite(path, failure,
                 [&](ProfileFile& file) { file.Set(key.section, std::span(&entry, 1)); });
}

int32_t CounterToSave(int32_t ours, int32_t loaded, const std::string& path) {
  const std::optional<std::string> target = FollowLinks(path);
  if (!target) return ours;
  const ProfileRead read = ReadProfile(*target);
  if (read.outcome != ProfileRead::Outcome::Read) return ours;
  const int32_t saved = ReadSettings(read.file).SeqStillFileCount;
  return saved != loaded && saved > ours ? saved : ours;
}
