#pragma once

#include <QWidget>
#include <cstdint>

class QEvent;
class QLineEdit;
class QResizeEvent;
class QToolButton;
struct CaptureSettings;

// Two arrow buttons bound to an edit, which shows the number they step. A step starts from the
// number in the edit's text when that is a number within the range, else from the last position;
// it stops at the ends of the range and writes the new position into the edit in plain decimal.
// The up and down arrow keys in the edit step too. Positions are full 32-bit numbers.
class UpDownControl final : public QWidget {
  Q_OBJECT

 public:
  // buddy may be null: the control then steps its position alone.
  explicit UpDownControl(QLineEdit* buddy, QWidget* parent = nullptr);

  QLineEdit* Buddy() const { return buddy_; }
  // lower is at most upper; the position is brought into the new range.
  void SetRange(uint32_t lower, uint32_t upper);
  // Clamped into the range. The edit's text is left alone.
  void SetPosition(uint32_t position);
  // The page's range of a number setting, from the key table, and its value as the position.
  void ShowSetting(const CaptureSettings& values, int32_t CaptureSettings::*field);
  uint32_t Position() const { return position_; }
  // +1 steps up, -1 down.
  void Step(int direction);

  QToolButton* UpButton() const { return up_; }
  QToolButton* DownButton() const { return down_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLineEdit* buddy_;
  QToolButton* up_;
  QToolButton* down_;
  uint32_t lower_ = 0;
  uint32_t upper_ = 100;
  uint32_t position_ = 0;
};
