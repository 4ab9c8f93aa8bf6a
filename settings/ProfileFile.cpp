#include "settings/ProfileFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/UniqueFd.h"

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

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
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
  return KeyLine{Trim(line.substr(0, eq)), Trim(value.substr(0, value.find_first_of({"\0\r", 2})))};
}

}  // namespace

ProfileFile::ProfileFile(std::string_view bytes) {
  while (!bytes.empty()) {
    size_t lf = bytes.find('\n');
    std::string_view piece = lf == std::string_view::npos ? bytes : bytes.substr(0, lf + 1);
    bytes.remove_prefix(piece.size());
    size_t endingSize = 0;
    if (!piece.empty() && piece.back() == '\n') endingSize = 1;
    if (piece.size() > endingSize && piece[piece.size() - endingSize - 1] == '\r') ++endingSize;
    lines_.push_back({std::string(piece.substr(0, piece.size() - endingSize)),
                      std::string(piece.substr(piece.size() - endingSize))});
  }
}

ProfileFile ProfileFile::Read(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info;
  std::string bytes;
  if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      !ReadAll(fd.get(), bytes))
    return ProfileFile();
  return ProfileFile(bytes);
}

std::optional<size_t> ProfileFile::FindSection(std::string_view section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    auto name = HeaderName(lines_[i].text);
    if (name && EqualsIgnoringAsciiCase(*name, section)) return i;
  }
  return std::nullopt;
}

size_t ProfileFile::SectionEnd(size_t header) const {
  size_t i = header + 1;
  while (i < lines_.size() && !HeaderName(lines_[i].text))
    ++i;
  return i;
}

std::optional<std::string> ProfileFile::Get(std::string_view section, std::string_view key) const {
  auto header = FindSection(section);
  if (!header) return std::nullopt;
  for (size_t i = *header + 1, end = SectionEnd(*header); i < end; ++i) {
    auto line = ParseKeyLine(lines_[i].text);
    if (line && EqualsIgnoringAsciiCase(line->key, key)) return std::string(line->value);
  }
  return std::nullopt;
}

void ProfileFile::EndLineAt(size_t index) {
  std::string& ending = lines_[index].ending;
  if (ending.empty() || ending.back() != '\n') ending += ending.empty() ? "\r\n" : "\n";
}

void ProfileFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  value = value.substr(0, value.find_first_of({"\0\r\n", 3}));
  Line written{std::string(key), "\r\n"};
  written.text.append("=").append(value);

  auto header = FindSection(section);
  if (!header) {
    if (!lines_.empty()) EndLineAt(lines_.size() - 1);
    std::string header = "[";
    header.append(section).append("]");
    lines_.push_back({std::move(header), "\r\n"});
    lines_.push_back(std::move(written));
    return;
  }
  size_t end = SectionEnd(*header);
  size_t lastFilled = *header;
  for (size_t i = *header + 1; i < end; ++i) {
    auto line = ParseKeyLine(lines_[i].text);
    if (line && EqualsIgnoringAsciiCase(line->key, key)) {
      lines_[i] = std::move(written);
      return;
    }
    if (!Trim(lines_[i].text).empty()) lastFilled = i;
  }
  // After the section's last line that is not blank, so that a blank line before the next
  // section stays where it was.
  EndLineAt(lastFilled);
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastFilled + 1), std::move(written));
}

std::string ProfileFile::Bytes() const {
  std::string bytes;
  size_t size = 0;
  for (const Line& line : lines_)
    size += line.text.size() + line.ending.size();
  bytes.reserve(size);
  for (const Line& line : lines_) {
    bytes += line.text;
    bytes += line.ending;
  }
  return bytes;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
  mode_t mode;
  struct stat existing;
  if (::stat(path.c_str(), &existing) == 0) {
    if (!S_ISREG(existing.st_mode) || (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
      return false;
    mode = existing.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }

  // The temporary file lives in the same folder, so that the rename never crosses file systems.
  std::string temporary = path + ".XXXXXX";
  UniqueFd fd(::mkstemp(temporary.data()));
  if (!fd.valid()) return false;
  bool written = ::fchmod(fd.get(), mode) == 0 && WriteAll(fd.get(), bytes) &&
                 ::fsync(fd.get()) == 0 && fd.Close() &&
                 ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!written) ::unlink(temporary.c_str());
  return written;
}
