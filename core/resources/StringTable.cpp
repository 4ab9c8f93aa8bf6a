#include "core/resources/StringTable.h"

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

    {kNoCaptureFolder, "キャプチャフォルダ名が指定されていません。"},
    {kCounterWrapped, "ファイル番号が最大値に達しました。0にリセットします。"},
    {kStopContinuous, "連続キャプチャを停止しますか？"},
    {kSettingsNotSaved, "設定を保存できませんでした。"},
    {kNoCaptureFileName, "キャプチャファイル名が指定されていません。"},
    {kExtensionRefused, "指定された拡張子は利用できません。"},
    {kFolderNotCreated, "フォルダを作成できませんでした。"},
    {kNotCaptured, "画像をキャプチャできませんでした。"},
    {kFileNotSaved, "ファイルを保存できませんでした。"},
    {kNotANumber, "正の整数を入力してください。"},
    {kOutOfRange, "%1 から %2 までの整数を入力してください。"},
    {kClipboardCopiesLost, "クリップボードから消えたため保存できなかった画像があります。"},

    {kTimerRunning, "タイマーキャプチャ中"},
    {kContinuousRunning, "連続キャプチャ中"},

    {kMainTab, "メイン"},
    {kInputTab, "入力"},
    {kOutputTab, "出力"},
    {kFrameTitle, "Display Capture Window"},
    {kBrowseTitle, "ディレクトリの選択"},
    {kBmpFilter, "BMPファイル (*.bmp)"},
    {kJpegFilter, "JPEGファイル (*.jpg)"},
    {kMessageCaption, "Glimmerbox"},
    {kSaveFileName, "glimmerbox"},
    {kPngFilter, "PNGファイル (*.png)"},
};

}  // namespace

std::string_view Load(int id) {
  for (const Entry& entry : kEntries)
    if (entry.id == id) return entry.text;
  return {};
}

}  // namespace StringTable
