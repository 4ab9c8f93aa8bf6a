#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/control/MessagePresenter.h"
#include "core/session/PageCommands.h"
#include "core/settings/CaptureSettings.h"
#include "qt/frame/CaptureFrame.h"
#include "qt/frame/QtPrinters.h"
#include "qt/pages/CInputPage.h"
#include "qt/pages/COutputPage.h"
#include "qt/widgets/QtUserDialogs.h"

// Notes every message instead of showing it, so that a test sees exactly what the user would.
// A folder is chosen as folder says; without one, the real folder dialog asks, owned by owner.
class RecordingMessages final : public UserDialogs {
 public:
  explicit RecordingMessages(QWidget* owner = nullptr) : real_(owner) {}

  MessageAnswer Show(std::string_view text, MessageStyle style) override {
    shown_.emplace_back(text);
    EXPECT_EQ(style, MessageStyle::Exclamation) << text;
    return MessageAnswer::Ok;
  }
  std::optional<std::string> ChooseFileName() override { return std::nullopt; }
  std::optional<std::string> ChooseFolder(std::string_view title) override {
    folderTitles.emplace_back(title);
    return folder ? folder : real_.ChooseFolder(title);
  }

  // What was shown since the last call.
  std::vector<std::string> Take() { return std::exchange(shown_, {}); }

  std::optional<std::string> folder;
  std::vector<std::string> folderTitles;

 private:
  std::vector<std::string> shown_;
  QtUserDialogs real_;
};

// Answers the next modal dialog of the given kind from inside its own event loop, once it is up
// and has the keyboard.
template <class Dialog>
class ModalAnswer {
 public:
  explicit ModalAnswer(std::function<void(Dialog*)> answer) : answer_(std::move(answer)) {
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isActiveWindow()) return;
      poll_.stop();
      answered_ = true;
      answer_(dialog);
    });
    poll_.start(10);
  }

  bool Answered() const { return answered_; }

 private:
  std::function<void(Dialog*)> answer_;
  QTimer poll_;
  bool answered_ = false;
};

// Types text key by key, whatever its characters.
inline void TypeText(QWidget* widget, const QString& text) {
  for (const QChar c : text)
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Replaces the edit's text as a user does: everything selected and typed over.
inline void TypeInto(QLineEdit* edit, const QString& text) {
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(edit->isEnabled());
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Delete);
  TypeText(edit, text);
  ASSERT_EQ(edit->text(), text);
}

// Settings that every page accepts: the desktop as source (no frame on view) and sequential
// naming on, so that every control can be typed into.
inline CaptureSettings ValidSettings() {
  CaptureSettings s;
  s.StillCapTarget = 1;
  s.StillCapInterval = 10;
  s.StillCapTimer = 5;
  s.CheckCursorCap = 0;
  s.CheckSeqStillFile = 1;
  s.SeqStillFileDir = "/tmp/shots";
  s.CheckStillFileSubDir = 0;
  s.SeqStillFilePrefix = "cap";
  s.SeqStillFileCount = 41;
  s.SeqStillFileType = 1;
  s.JpegQuality = 75;
  return s;
}

// Notes what the pages tell the run; a chosen source is taken into the values, with the source
// they held before, and the page is brought in line as the run does it.
struct RecordingCommands final : PageCommands {
  explicit RecordingCommands(CaptureSettings& values) : values(values) {}
  void SelectTarget(int target, const std::function<void()>& showTarget) override {
    events.push_back("select " + std::to_string(target) + " from " +
                     std::to_string(values.StillCapTarget));
    values.StillCapTarget = target;
    showTarget();
  }
  void ShowSourceName(std::string_view name) override {
    events.push_back("status " + std::string(name));
  }
  void ValuesChanged() override { events.push_back("idle"); }

  CaptureSettings& values;
  std::vector<std::string> events;
};

// Both pages side by side in a dialog, as the main window holds them (a dialog, so that Enter and
// Escape would close it), with a real capture frame and hooks that note what they are asked.
class PagesOnScreen : public ::testing::Test {
 protected:
  PagesOnScreen()
      : input_(new CInputPage(messages_, frame_, values_, commands_, &window_)),
        output_(new COutputPage(messages_, values_, commands_, &window_)) {
    output_->move(input_->width(), 0);
    window_.resize(input_->width() + output_->width(), input_->height());
  }

  void SetUp() override {
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  }

  // As the main window loads them: the working values become the settings, and the pages show
  // them.
  void Load(const CaptureSettings& settings) {
    values_ = settings;
    input_->ShowValues();
    output_->ShowValues();
  }

  template <class Widget = QWidget>
  Widget* In(int id) const {
    return qobject_cast<Widget*>(input_->Control(id));
  }
  template <class Widget = QWidget>
  Widget* Out(int id) const {
    return qobject_cast<Widget*>(output_->Control(id));
  }

  // What the pages told the run since the last call.
  std::vector<std::string> TakeEvents() { return std::exchange(commands_.events, {}); }

  RecordingMessages messages_{&window_};  // the window is made below, before any dialog
  CaptureFrame frame_;
  CaptureSettings values_;  // the working values that both pages share
  RecordingCommands commands_{values_};
  QDialog window_;
  CInputPage* input_;
  COutputPage* output_;
};
