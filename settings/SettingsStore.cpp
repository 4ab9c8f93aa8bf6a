#include "settings/SettingsStore.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>

#include "settings/ProfileFile.h"
#include "settings/SettingKeys.h"

namespace {

// A profile read copies at most this many bytes of a value.
constexpr size_t kMaxValueBytes = 511;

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
  for (const SettingKey& key : kSettingKeys) {
    std::string text = file.Get(key.section, key.key).value_or(std::string(key.defaultText));
    if (text.size() > kMaxValueBytes) text.resize(kMaxValueBytes);
    std::visit(Overloaded{[&](int32_t CaptureSettings::*field) {
                            settings.*field = key.kind == SettingKind::Flag
                                                  ? ReadFlag(text)
                                                  : ReadInteger(key, text);
                          },
                          [&](std::string CaptureSettings::*field) { settings.*field = text; }},
               key.field);
  }
  return settings;
}

CaptureSettings LoadSettings(const std::string& path) {
  return ReadSettings(ProfileFile::Read(path));
}

void WriteSettings(const CaptureSettings& settings, ProfileFile& file) {
  for (const SettingKey& key : kSettingKeys) {
    std::visit(Overloaded{[&](int32_t CaptureSettings::*field) {
                            int32_t value = settings.*field;
                            if (key.kind == SettingKind::Flag) value = value != 0 ? 1 : 0;
                            file.Set(key.section, key.key, std::to_string(value));
                          },
                          [&](std::string CaptureSettings::*field) {
                            file.Set(key.section, key.key, settings.*field);
                          }},
               key.field);
  }
}

bool SaveSettings(const CaptureSettings& settings, const std::string& path) {
  ProfileFile file = ProfileFile::Read(path);
  WriteSettings(settings, file);
  std::error_code ignored;
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
  return ReplaceFileAtomically(path, file.Bytes());
}

std::string SettingsFilePath(const SettingsPlace& place) {
  std::string beside = place.executableDir + "/" + kSettingsFileName;
  if (::access(beside.c_str(), F_OK) == 0) return beside;
  // A program in a folder named bin is installed among other programs (/usr/bin, ~/.local/bin):
  // its settings belong to the user who runs it, root included.
  const bool installed = std::filesystem::path(place.executableDir).filename() == "bin";
  if (!installed && ::access(place.executableDir.c_str(), W_OK) == 0) return beside;
  // Only an absolute $XDG_CONFIG_HOME counts; a relative one is to be ignored.
  std::string config = place.xdgConfigHome;
  if (config.empty() || config.front() != '/') {
    if (place.home.empty()) return beside;
    config = place.home + "/.config";
  }
  return config + "/glimmerbox/" + kSettingsFileName;
}

SettingsPlace CurrentSettingsPlace() {
  SettingsPlace place;
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  place.executableDir = error ? std::string(".") : exe.parent_path().string();
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME")) place.xdgConfigHome = xdg;
  if (const char* home = std::getenv("HOME"); home && *home) {
    place.home = home;
  } else if (const passwd* user = ::getpwuid(::getuid())) {
    place.home = user->pw_dir;
  }
  return place;
}
