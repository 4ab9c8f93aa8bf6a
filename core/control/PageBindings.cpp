/*
 * Ties the fields of the settings pages to their controls through one constant table for each
 * page. Of picks the table by dialog number, and the page walks it in order. The other two
 * functions translate between a list's item index and the stored number of its capture target.
 */
#include "core/control/PageBindings.h"

#include <cstddef>

namespace {

using namespace ControlIds;
using enum ExchangeKind;

// Item i of the source list is capture source i.
constexpr CaptureTarget kSources[] = {CaptureTarget::Frame, CaptureTarget::Desktop,
                                      CaptureTarget::Foreground, CaptureTarget::Clipboard};

// Rows leave out the trailing members they do not need, which then take their defaults. The list
// row spells out kNoId only to reach the items behind it.
constexpr PageBinding kInputBindings[] = {
    {kSourceCombo, List, &CaptureSettings::StillCapTarget, kNoId, kSources},
    {kIntervalEdit, Number, &CaptureSettings::StillCapInterval, kIntervalSpin},
    {kCountdownEdit, Number, &CaptureSettings::StillCapTimer, kCountdownSpin},
    {kCursorCheck, Check, &CaptureSettings::CheckCursorCap},
};

constexpr PageBinding kOutputBindings[] = {
    {kSequentialCheck, Check, &CaptureSettings::CheckSeqStillFile},
    {kNumberEdit, Number, &CaptureSettings::SeqStillFileCount, kNumberSpin},
    {kFolderEdit, Text, &CaptureSettings::SeqStillFileDir},
    {kPrefixEdit, Text, &CaptureSettings::SeqStillFilePrefix},
    {kQualityEdit, Number, &CaptureSettings::JpegQuality, kQualitySpin},
    {kBmpRadio, RadioGroup, &CaptureSettings::SeqStillFileType},
    {kSubFolderCheck, Check, &CaptureSettings::CheckStillFileSubDir},
};

}  // namespace

namespace PageBindings {

// The spans point into constants that live as long as the program, so a caller may keep them.
std::span<const PageBinding> Of(int dialogId) {
  switch (dialogId) {
    case DialogIds::kInputPage:
      return kInputBindings;
    case DialogIds::kOutputPage:
      return kOutputBindings;
    default:
      return {};
  }
}

int32_t StoredTarget(const PageBinding& list, int item) {
  // A binding without items gives -1 for any index. No source has the number -1, so ItemOf turns
  // it back into -1.
  if (item < 0 || static_cast<size_t>(item) >= list.items.size()) return -1;
  return static_cast<int32_t>(list.items[item]);
}

int ItemOf(const PageBinding& list, int32_t stored) {
  // Searches by value, so the items may stand in another order than the stored numbers; a stored 7
  // matches none of the four sources and gives -1.
  for (size_t item = 0; item < list.items.size(); ++item)
    if (static_cast<int32_t>(list.items[item]) == stored) return static_cast<int>(item);
  return -1;
}

}  // namespace PageBindings
