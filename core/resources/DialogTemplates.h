#pragma once

#include <span>
#include <string_view>

// The program's dialogs as data: for each dialog one table of its controls, with ids, texts,
// rectangles in dialog units and styles. ui/DialogBuilder turns a table into widgets.

// Ids of the controls that code or tests reach.
namespace ControlIds {
inline constexpr int kNoId = -1;  // statics, group boxes and the icon
inline constexpr int kOk = 1;
inline constexpr int kTabControl = 1002;
inline constexpr int kPreviewPane = 1004;
inline constexpr int kFileNameEdit = 1050;
inline constexpr int kFolderEdit = 1056;
inline constexpr int kBrowseButton = 1058;
inline constexpr int kPrefixEdit = 1059;
inline constexpr int kNumberSpin = 1061;
inline constexpr int kSequentialCheck = 1062;
inline constexpr int kNumberEdit = 1063;
inline constexpr int kIntervalEdit = 1065;
inline constexpr int kIntervalSpin = 1067;
inline constexpr int kCountdownEdit = 1070;
inline constexpr int kCountdownSpin = 1071;
inline constexpr int kBmpRadio = 1072;
inline constexpr int kJpegRadio = 1073;
inline constexpr int kQualityEdit = 1074;
inline constexpr int kQualitySpin = 1075;
inline constexpr int kSourceCombo = 1076;
inline constexpr int kCursorCheck = 1078;
inline constexpr int kPositionUp = 1079;
inline constexpr int kPositionDown = 1080;
inline constexpr int kPositionLeft = 1081;
inline constexpr int kPositionRight = 1082;
inline constexpr int kSizeUp = 1083;
inline constexpr int kSizeLeft = 1084;
inline constexpr int kSizeRight = 1085;
inline constexpr int kSizeDown = 1086;
inline constexpr int kSubFolderCheck = 1087;
inline constexpr int kPngRadio = 1088;
}  // namespace ControlIds

// Ids of the dialogs.
namespace DialogIds {
inline constexpr int kAbout = 100;
inline constexpr int kMain = 102;
inline constexpr int kPreviewPage = 129;
inline constexpr int kOutputPage = 149;
inline constexpr int kCommandBar = 164;
inline constexpr int kInputPage = 165;
}  // namespace DialogIds

enum class ControlKind {
  Static,       // a text, or with kBlackRect a black rectangle
  GroupBox,     // a frame with its text as the title
  Edit,         // one line, scrolling sideways, any characters
  UpDown,       // bound to the edit just before it in the table
  CheckBox,     // ticks itself when clicked
  RadioButton,  // ticks itself and unticks the others of its group
  PushButton,
  ComboBox,  // a drop-down list, not sorted; its text holds the items, one a line
  TabControl,
  Icon,         // where the program's icon is shown
  ChildDialog,  // where the owner puts the child dialog whose template id is the id; not built
};

// Styles, or-ed together.
namespace ControlStyle {
inline constexpr unsigned kPlain = 0;
inline constexpr unsigned kBorder = 1u << 0;
inline constexpr unsigned kRightAligned = 1u << 1;
inline constexpr unsigned kCentred = 1u << 2;
// Starts a group: the radio buttons from here to the next control that starts one belong
// together.
inline constexpr unsigned kGroupStart = 1u << 3;
inline constexpr unsigned kDefaultButton = 1u << 4;
inline constexpr unsigned kBlackRect = 1u << 5;
inline constexpr unsigned kSunkenEdge = 1u << 6;
}  // namespace ControlStyle

struct DialogRect {
  int x, y, width, height;
};

struct ControlTemplate {
  int id;
  ControlKind kind;
  std::string_view text;
  DialogRect rect;
  unsigned style;
};

enum class DialogKind {
  Popup,  // a window of its own with a caption
  Child,  // lies inside another window and lets Enter and Escape go nowhere
};

struct DialogTemplate {
  int id;
  DialogKind kind;
  std::string_view caption;
  int width, height;                          // the client area, in dialog units
  std::span<const ControlTemplate> controls;  // in the order of creation and of the Tab key
};

namespace DialogTemplates {

// The template of one of the dialogs of DialogIds; null for any other id.
const DialogTemplate* Find(int id);

}  // namespace DialogTemplates
