#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// An INI file held as its bytes, so that a save rewrites only the keys it owns and keeps every
// other byte. A line ends in CR LF, LF or a lone CR, and a UTF-8 byte-order mark at the start of
// the file is no part of its first line; section and key names match without regard to ASCII
// case; a value is the text after the first "=" with surrounding blanks trimmed and one pair of
// enclosing double or single quotes removed. Of repeated sections or keys the first one counts,
// for reading and for writing alike. The keys of a section are read, and written, in one walk
// over the lines in place: a file costs its bytes and a few steps per line.
class ProfileFile {
 public:
  ProfileFile() = default;
  explicit ProfileFile(std::string bytes) : bytes_(std::move(bytes)) {}

  // The values of the keys, in their order; nothing where the section or the key is missing. A
  // value ends at a NUL byte, as a C string does.
  std::vector<std::optional<std::string>> Get(std::string_view section,
                                              std::span<const std::string_view> keys) const;

  struct Entry {
    std::string_view key;
    std::string_view value;
  };
  // Replaces each key's value in its place, or adds the key at the end of its section, or adds
  // the section at the end of the file; added keys keep their order. A replaced line keeps its
  // own line end, an added one ends as the file's first line does (CR LF in a file without one).
  // A value that a read would not give back as it is (blanks at its ends, quotes around it) is
  // written in double quotes. A value is one line: it is cut where a read would end it, and a
  // line break in it can never make lines of its own.
  void Set(std::string_view section, std::span<const Entry> entries);

  const std::string& Bytes() const { return bytes_; }

 private:
  // One line of bytes_: its text [begin, textEnd) and its line end [textEnd, end), which is
  // "\r\n", "\n", "\r", or nothing for a last line without one.
  struct Line {
    size_t begin, textEnd, end;
  };
  // Where the first line begins: after a byte-order mark.
  size_t FirstLine() const;
  Line LineAt(size_t begin) const;
  // The line end of lines that a save adds.
  std::string_view NewLineEnd() const;
  std::string_view Text(const Line& line) const;

  std::string bytes_;
};
