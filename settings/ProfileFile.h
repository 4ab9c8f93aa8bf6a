#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An INI file held as its lines, so that a save rewrites only the keys it owns and keeps every
// other byte. Reads LF and CR LF files; section and key names match without regard to ASCII case;
// a value is the text after the first "=" with surrounding blanks trimmed. Of repeated sections
// or keys the first one counts, for reading and for writing alike.
class ProfileFile {
 public:
  ProfileFile() = default;
  explicit ProfileFile(std::string_view bytes);

  // A file that is missing or cannot be read gives an empty profile.
  static ProfileFile Read(const std::string& path);

  // The value, or nothing when the section or the key is missing. A value ends at a NUL byte or a
  // carriage return, as the one line of a C string.
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;

  // Replaces the key's value in its place, or adds the key at the end of its section, or adds the
  // section at the end of the file. Lines written end in CR LF. A value is one line: it is cut
  // where a read would end it, and a line break in it can never make lines of its own.
  void Set(std::string_view section, std::string_view key, std::string_view value);

  std::string Bytes() const;

 private:
  struct Line {
    std::string text;    // without its line end
    std::string ending;  // "\r\n", "\n", or what the last line of the file had ("" or "\r")
  };

  std::optional<size_t> FindSection(std::string_view section) const;
  // One past the section's last line: the next header or the end of the file.
  size_t SectionEnd(size_t header) const;
  void EndLineAt(size_t index);

  std::vector<Line> lines_;
};

// Replaces the file at path by one holding bytes so that at any moment, a crash included, the
// path names either the old whole file or the new one. Refuses a file that has no write
// permission bit at all, as a read-only file. Returns false when the file was not replaced.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes);
