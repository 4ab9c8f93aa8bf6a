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

    {kVersionLine, "Glimmerbox Version " GLIMMERBOX_VERSION},
    {kUsage,
     "使い方: %1 [--capture desktop|window|region=X,Y,W,H] [--output FILE] "
     "[--format bmp|jpeg|png] [--quality 0-100] [--pointer] [--delay SECONDS] | --start | "
     "--stop | --help | --version"},
    {kHelpIntro, "オプションを付けずに起動するとウィンドウを開きます。"},
    {kHelpOptions, "オプション:"},
    {kHelpHelp, "この説明を表示して終了します。"},
    {kHelpVersion, "バージョンを表示して終了します。"},
    {kHelpCapture,
     "デスクトップ全体、アクティブウィンドウ、または指定した範囲を1枚キャプチャします。"},
    {kHelpOutput,
     "保存するファイル。省略すると設定のフォルダ、プレフィックス、番号で名前を付けます。"},
    {kHelpFormat, "ファイル形式。省略するとファイルの拡張子、なければ設定に従います。"},
    {kHelpQuality, "JPEG の品質 (0〜100)。省略すると設定に従います。"},
    {kHelpPointer, "マウスポインタも写します。"},
    {kHelpDelay, "指定した秒数 (0〜3600) 待ってからキャプチャします。"},
    {kHelpStart, "起動中のウィンドウでキャプチャを開始します。"},
    {kHelpStop, "起動中のウィンドウでキャプチャを停止します。"},
    {kUnknownOption, "不明なオプションです: %1"},
    {kMissingValue, "%1 には値が必要です。"},
    {kBadValue, "%1 の値が正しくありません: %2"},
    {kOptionTwice, "%1 が2回指定されています。"},
    {kOptionsClash, "%1 と %2 は同時に指定できません。"},
    {kNeedsCapture, "%1 は --capture と共に指定してください。"},
    {kFormatClash, "--format %1 はファイルの拡張子と合いません: %2"},
    {kFormatNotWritten, "この形式はまだ保存できません: %1"},
    {kNoDisplay,
     "ディスプレイに接続できません。環境変数 DISPLAY (X11) も WAYLAND_DISPLAY "
     "(Wayland) も使えるディスプレイを指していません。"},
    {kNoWindowRuns, "Glimmerbox のウィンドウが起動していません。"},
    {kProgramMissing, "必要なプログラムが見つかりません。"},
};

}  // namespace

std::string_view Load(int id) {
  for (const Entry& entry : kEntries)
    if (entry.id == id) return entry.text;
  return {};
}

}  // namespace StringTable
