#pragma once

#include <string>

// Where the desktop's permission to share the screen is remembered between runs: the token its
// screen-sharing service last handed out, in the user's state folder, apart from the settings.
class RestoreTokenFile {
 public:
  // The file under stateHome, or under home's .local/state where no state folder is set.
  RestoreTokenFile(const char* stateHome, const char* home);

  // The kept token; empty when there is none or the file holds no plausible token.
  std::string Load() const;
  // Replaces the kept token; an empty one is not kept. Written whole or not at all.
  void Save(const std::string& token) const;

  const std::string& Path() const { return path_; }

 private:
  std::string folder_;
  std::string path_;
};
