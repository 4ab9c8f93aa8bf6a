#pragma once

#include <string_view>

// Every fixed text that the program shows in a message box or its status bar.
namespace MessageTexts {
inline constexpr std::string_view kNoCaptureFolder = "キャプチャフォルダ名が指定されていません。";
inline constexpr std::string_view kCounterWrapped =
    "ファイル番号が最大値に達しました。0にリセットします。";
inline constexpr std::string_view kStopContinuous = "連続キャプチャを停止しますか？";
inline constexpr std::string_view kSettingsNotSaved = "設定を保存できませんでした。";
inline constexpr std::string_view kNoCaptureFileName = "キャプチャファイル名が指定されていません。";
inline constexpr std::string_view kExtensionRefused = "指定された拡張子は利用できません。";
inline constexpr std::string_view kFolderNotCreated = "フォルダを作成できませんでした。";
inline constexpr std::string_view kNotCaptured = "画像をキャプチャできませんでした。";
inline constexpr std::string_view kFileNotSaved = "ファイルを保存できませんでした。";
inline constexpr std::string_view kTimerRunning = "タイマーキャプチャ中";
inline constexpr std::string_view kContinuousRunning = "連続キャプチャ中";
}  // namespace MessageTexts
