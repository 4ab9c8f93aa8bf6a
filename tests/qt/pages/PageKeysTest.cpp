/*
 * Puts each page alone into a plain QDialog and types Enter and Escape at its controls and at the
 * page itself. A QDialog is the right host because it closes by default on Escape, and on Enter
 * through a default button, so a key that a page lets through can show as a closed window. The
 * cases differ only in how the page is made.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>
#include <functional>

#include "qt/pages/CPreviewPage.h"
#include "qt/pages/PageTestSupport.h"

namespace {

// One maker signature serves pages whose constructors differ; each maker passes on just the
// arguments its page takes, with the window as parent.
struct KeysCase {
  const char* name;
  std::function<QWidget*(UserDialogs&, CaptureFrame&, CaptureSettings&, PageCommands&, QWidget*)>
      makePage;
};

void PrintTo(const KeysCase& c, std::ostream* os) {
  *os << c.name;
}

class PageKeys : public ::testing::TestWithParam<KeysCase> {};

// Enter and Escape typed anywhere in a page, as into the page itself, close nothing and show
// nothing.
TEST_P(PageKeys, EnterAndEscapeCloseNothing) {
  // Declared before the window, since the pages are given references to these objects: locals are
  // destroyed in reverse order, so the window and its child page go first.
  RecordingMessages messages;
  CaptureFrame frame;
  CaptureSettings values = ValidSettings();
  RecordingCommands commands{values};
  QDialog window;
  QWidget* page = GetParam().makePage(messages, frame, values, commands, &window);
  window.resize(page->size());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  for (QWidget* control : page->findChildren<QWidget*>()) {
    // Keeps to enabled, focusable widgets that carry a control id. ValidSettings has sequential
    // naming on, so the naming controls are enabled and get their turn as well.
    if (control->property("controlId").isNull() || control->focusPolicy() == Qt::NoFocus ||
        !control->isEnabled())
      continue;
    control->setFocus();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
      QTest::keyClick(control, key);
      EXPECT_TRUE(window.isVisible()) << control->objectName().toStdString() << " key " << key;
    }
  }
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape})
    QTest::keyClick(page, key);
  EXPECT_TRUE(window.isVisible());
  // Accepting the dialog would leave 1 here. Rejecting it leaves 0 as well, so Escape is caught by
  // the visibility checks instead.
  EXPECT_EQ(window.result(), 0);
  EXPECT_EQ(messages.Take(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PageKeys,
    ::testing::Values(KeysCase{"Input",
                               [](UserDialogs& m, CaptureFrame& frame, CaptureSettings& values,
                                  PageCommands& commands, QWidget* parent) -> QWidget* {
                                 auto* page = new CInputPage(m, frame, values, commands, parent);
                                 page->ShowValues();
                                 return page;
                               }},
                      KeysCase{"Output",
                               [](UserDialogs& m, CaptureFrame&, CaptureSettings& values,
                                  PageCommands& commands, QWidget* parent) -> QWidget* {
                                 auto* page = new COutputPage(m, values, commands, parent);
                                 page->ShowValues();
                                 return page;
                               }},
                      KeysCase{
                          "Preview",
                          [](UserDialogs&, CaptureFrame&, CaptureSettings&, PageCommands&,
                             QWidget* parent) -> QWidget* { return new CPreviewPage(parent); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
