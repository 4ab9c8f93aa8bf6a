#include "resources/StringTable.h"

namespace StringTable {

namespace {

struct Entry {
  int id;
  std::string_view text;
};

constexpr Entry kEntries[] = {
    {kAboutItem, "Glimmerbox のﾊﾞｰｼﾞｮﾝ情報(&A)..."},
    {kStartTip, "キャプチャ開始"},
    {kStopTip, "キャプチャ停止"},
    {kContinuousTip, "連続キャプチャON/OFF"},
    {kTimerTip, "タイマーキャプチャON/OFF"},
    {kFileNameTip, "ファイル名指定"},
};

}  // namespace

std::string_view Load(int id) {
  for (const Entry& entry : kEntries)
    if (entry.id == id) return entry.text;
  return {};
}

}  // namespace StringTable
