#include "core/resources/DialogTemplates.h"

namespace {

using namespace ControlIds;
using namespace ControlStyle;
using enum ControlKind;

constexpr ControlTemplate kAboutControls[] = {
    {kOk, PushButton, "OK", {178, 7, 50, 14}, kDefaultButton | kGroupStart},
    {kNoId, Icon, "", {11, 17, 20, 20}, kPlain},
    {kNoId, Static, "Glimmerbox Version " GLIMMERBOX_VERSION, {40, 10, 119, 8}, kPlain},
    {kNoId, Static, "デスクトップ用の画面キャプチャ", {40, 25, 160, 10}, kPlain},
};

// The pages and the command bar are windows of their own that the main window places.
constexpr ControlTemplate kMainControls[] = {
    {kTabControl, TabControl, "", {5, 5, 140, 180}, kPlain},
    {DialogIds::kPreviewPage, ChildDialog, "", {10, 20, 132, 131}, kPlain},
    {DialogIds::kCommandBar, ChildDialog, "", {10, 144, 129, 36}, kPlain},
    {DialogIds::kInputPage, ChildDialog, "", {10, 20, 132, 162}, kPlain},
    {DialogIds::kOutputPage, ChildDialog, "", {10, 20, 132, 162}, kPlain},
};

constexpr ControlTemplate kPreviewControls[] = {
    {kNoId, GroupBox, "プレビュー", {0, 5, 130, 120}, kPlain},
    {kPreviewPane, Static, "", {5, 15, 120, 105}, kBlackRect | kSunkenEdge},
};

constexpr ControlTemplate kOutputControls[] = {
    // The check box lies on the top edge of the group box, as its title.
    {kNoId, GroupBox, "", {0, 5, 130, 100}, kPlain},
    {kSequentialCheck, CheckBox, "連番ファイル名指定", {5, 5, 74, 10}, kPlain},
    {kNoId, Static, "フォルダ", {5, 15, 25, 10}, kPlain},
    {kFolderEdit, Edit, "", {5, 25, 105, 15}, kBorder},
    {kBrowseButton, PushButton, "…", {110, 25, 15, 15}, kPlain},
    {kSubFolderCheck, CheckBox, "6桁番号の上位3桁でサブフォルダ化", {5, 45, 120, 10}, kPlain},
    {kNoId, Static, "プレフィックス", {30, 60, 40, 10}, kPlain},
    {kPrefixEdit, Edit, "", {30, 70, 40, 15}, kBorder},
    {kNoId, Static, "6桁番号", {85, 60, 35, 10}, kPlain},
    {kNumberEdit, Edit, "", {81, 70, 34, 15}, kBorder | kRightAligned},
    {kNumberSpin, UpDown, "", {115, 70, 9, 15}, kPlain},
    // Three formats fill the row: the label and the first two moved left, each as wide and as far
    // from the next as before.
    {kNoId, Static, "形式", {10, 90, 15, 9}, kPlain},
    {kBmpRadio, RadioButton, "BMP", {30, 90, 25, 10}, kGroupStart},
    {kJpegRadio, RadioButton, "JPEG", {60, 90, 33, 10}, kPlain},
    {kPngRadio, RadioButton, "PNG", {98, 90, 25, 10}, kPlain},
    {kNoId, Static, "JPEG品質", {0, 110, 35, 14}, kGroupStart},
    {kQualityEdit, Edit, "", {35, 110, 20, 15}, kBorder | kRightAligned},
    {kQualitySpin, UpDown, "", {55, 110, 9, 15}, kPlain},
    {kNoId, Static, "(低:0-100:高)", {65, 110, 45, 15}, kPlain},
};

constexpr ControlTemplate kCommandBarControls[] = {
    {kFileNameEdit, Edit, "", {15, 2, 114, 14}, kBorder},
};

constexpr ControlTemplate kInputControls[] = {
    {kNoId, Static, "録画ソース", {0, 5, 35, 14}, kPlain},
    // Item i is capture source i.
    {kSourceCombo,
     ComboBox,
     "Display Capture Window\nデスクトップウィンドウ\nアクティブウィンドウ\nクリップボード経由",
     {35, 5, 95, 60},
     kPlain},
    {kNoId, Static, "連続キャプチャ", {0, 25, 55, 15}, kPlain},
    {kIntervalEdit, Edit, "", {55, 25, 20, 15}, kBorder | kRightAligned},
    {kIntervalSpin, UpDown, "", {75, 25, 8, 15}, kPlain},
    {kNoId, Static, "秒間隔(1-60)", {85, 25, 45, 15}, kPlain},
    {kNoId, Static, "タイマーキャプチャ", {0, 45, 60, 15}, kPlain},
    {kCountdownEdit, Edit, "", {60, 45, 20, 15}, kBorder | kRightAligned},
    {kCountdownSpin, UpDown, "", {80, 45, 8, 15}, kPlain},
    {kNoId, Static, "秒後(3-10)", {90, 45, 39, 14}, kPlain},
    {kCursorCheck, CheckBox, "マウスカーソルのキャプチャ", {0, 65, 105, 15}, kPlain},
    {kNoId, GroupBox, "Display Capture Window", {0, 85, 130, 60}, kPlain},
    {kNoId, Static, "位置", {5, 95, 20, 10}, kCentred},
    {kPositionUp, PushButton, "↑", {25, 110, 20, 10}, kPlain},
    {kPositionDown, PushButton, "↓", {25, 130, 20, 10}, kPlain},
    {kPositionLeft, PushButton, "←", {15, 120, 20, 10}, kPlain},
    {kPositionRight, PushButton, "→", {35, 120, 20, 10}, kPlain},
    {kNoId, Static, "サイズ", {75, 95, 20, 10}, kCentred},
    {kSizeUp, PushButton, "↑", {90, 110, 20, 10}, kPlain},
    {kSizeDown, PushButton, "↓", {90, 130, 20, 10}, kPlain},
    {kSizeLeft, PushButton, "←", {80, 120, 20, 10}, kPlain},
    {kSizeRight, PushButton, "→", {100, 120, 20, 10}, kPlain},
};

constexpr DialogTemplate kTemplates[] = {
    {DialogIds::kAbout, DialogKind::Popup, "Glimmerboxのﾊﾞｰｼﾞｮﾝ情報", 235, 55, kAboutControls},
    {DialogIds::kMain, DialogKind::Popup, "Glimmerbox", 149, 199, kMainControls},
    {DialogIds::kPreviewPage, DialogKind::Child, "", 132, 131, kPreviewControls},
    {DialogIds::kOutputPage, DialogKind::Child, "", 132, 162, kOutputControls},
    {DialogIds::kCommandBar, DialogKind::Child, "", 129, 36, kCommandBarControls},
    {DialogIds::kInputPage, DialogKind::Child, "", 132, 162, kInputControls},
};

}  // namespace

namespace DialogTemplates {

const DialogTemplate* Find(int id) {
  for (const DialogTemplate& dialog : kTemplates)
    if (dialog.id == id) return &dialog;
  return nullptr;
}

}  // namespace DialogTemplates
