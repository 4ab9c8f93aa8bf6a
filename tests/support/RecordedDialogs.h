#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/control/UserDialogs.h"

// The user's dialogs as a test answers them: every message noted and answered with OK, the file
// and folder dialogs answered with what the test put in fileName and folder.
class RecordedDialogs final : public UserDialogs {
 public:
  MessageAnswer Show(std::string_view text, MessageStyle) override {
    shown.emplace_back(text);
    return MessageAnswer::Ok;
  }
  std::optional<std::string> ChooseFileName() override { return fileName; }
  std::optional<std::string> ChooseFolder(std::string_view title) override {
    folderTitles.emplace_back(title);
    return folder;
  }

  std::vector<std::string> shown;
  std::optional<std::string> fileName;
  std::optional<std::string> folder;
  std::vector<std::string> folderTitles;
};

// What a window makes its dialogs with, so that they are these: each is passed on to them.
inline std::function<std::unique_ptr<UserDialogs>(QWidget&)> ShownBy(UserDialogs& dialogs) {
  struct PassedOn final : UserDialogs {
    explicit PassedOn(UserDialogs& to) : to(to) {}
    MessageAnswer Show(std::string_view text, MessageStyle style) override {
      return to.Show(text, style);
    }
    std::optional<std::string> ChooseFileName() override { return to.ChooseFileName(); }
    std::optional<std::string> ChooseFolder(std::string_view title) override {
      return to.ChooseFolder(title);
    }
    UserDialogs& to;
  };
  return [&dialogs](QWidget&) { return std::make_unique<PassedOn>(dialogs); };
}
