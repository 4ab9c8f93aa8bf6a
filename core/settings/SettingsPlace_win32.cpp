/*
 * Gathers the executable's, application data and program folders for SettingsFilePath to choose
 * from.
 */
#include <windows.h>

#include <cstdlib>
#include <vector>

#include "core/base/WindowsPath.h"
#include "core/settings/SettingsPlace.h"

namespace {

std::string Variable(const wchar_t* name) {
  const DWORD needed = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (needed == 0) return {};
  std::wstring value(needed, L'\0');
  // The size asked for counts the closing null, the length returned here does not: the resize cuts
  // it off.
  value.resize(::GetEnvironmentVariableW(name, value.data(), needed));
  return Utf8(value);
}

std::wstring ExecutablePath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    // A length equal to the buffer's size means a cut path: the buffer doubles, from 260 to 520
    // and on.
    if (length < buffer.size()) return std::wstring(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

WindowsSettingsPlace CurrentWindowsSettingsPlace() {
  WindowsSettingsPlace place;
  const std::string exe = PlainPath(ExecutablePath());
  place.executableDir = exe.empty() ? std::string(".") : FolderOf(exe);
  place.appData = Variable(L"APPDATA");
  // In a 32-bit process ProgramFiles names the 32-bit folder, and ProgramW6432 still gives the
  // 64-bit one.
  for (const wchar_t* programs : {L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramW6432"})
    if (std::string folder = Variable(programs); !folder.empty())
      place.programFolders.push_back(std::move(folder));
  return place;
}
