#pragma once

#include <string_view>

// Every fixed text that the program shows in a message box.
namespace MessageTexts {
inline constexpr std::string_view kNoCaptureFolder = "キャプチャフォルダ名が指定されていません。";
inline constexpr std::string_view kCounterWrapped =
    "ファイル番号が最大値に達しました。0にリセットします。";
inline constexpr std::string_view kStopContinuous = "連続キャプチャを停止しますか？";
inline constexpr std::string_view kSettingsNotSaved = "設定を保存できませんでした。";
}  // namespace MessageTexts
