#pragma once

#include <windows.h>
#include <winioctl.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What the Windows cases plant in the file system, made by the system's own calls and not by the
// code under test: junctions, files held open by another process, the read-only attribute, and
// files and folders at paths beyond 260 characters.

// The path in the system's long form, which no length limit applies to.
inline std::wstring Long(const std::string& path) {
  std::wstring wide = std::filesystem::path(path).wstring();
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  return L"\\\\?\\" + wide;
}

inline bool WriteAt(const std::string& path, const std::string& bytes) {
  HANDLE file = ::CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool whole =
      ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
      written == bytes.size();
  ::CloseHandle(file);
  return whole;
}

// The file's bytes; none when it cannot be read.
inline std::optional<std::string> ReadAt(const std::string& path) {
  HANDLE file = ::CreateFileW(Long(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  DWORD n = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0)
    bytes.append(buffer, n);
  ::CloseHandle(file);
  return bytes;
}

inline bool IsThere(const std::string& path) {
  return ::GetFileAttributesW(Long(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline bool MakeFolder(const std::string& path) {
  return ::CreateDirectoryW(Long(path).c_str(), nullptr) != 0;
}

inline bool SetReadOnly(const std::string& path, bool readOnly) {
  return ::SetFileAttributesW(Long(path).c_str(),
                              readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL) != 0;
}

// The names in folder, of files and folders alike.
inline std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry;
  HANDLE find = ::FindFirstFileW((Long(folder) + L"\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(std::filesystem::path(name).string());
  } while (::FindNextFileW(find, &entry));
  ::FindClose(find);
  return names;
}

// Whether this runs under wine, which differs from Windows where a test has to know it.
inline bool UnderWine() {
  return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Asks the maker that runs beside the tests under wine (tests/support/under_wine.sh) for a
// link in the file system below: made, or removed again.
inline bool AskTheLinkMaker(const std::string& what, const std::string& link,
                            const std::string& target) {
  wchar_t folder[MAX_PATH];
  const DWORD length = ::GetEnvironmentVariableW(L"GLIMMERBOX_LINK_REQUESTS", folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return false;
  static int asked = 0;
  const std::wstring base = std::wstring(folder, length) + L"\\" +
                            std::to_wstring(::GetCurrentProcessId()) + L"-" +
                            std::to_wstring(++asked);
  const std::string lines =
      what + "\n" + std::filesystem::path(Long(link).substr(4)).string() + "\n" +
      (target.empty() ? std::string() : std::filesystem::path(Long(target).substr(4)).string()) +
      "\n";
  if (!WriteAt(std::filesystem::path(base + L".asking").string(), lines) ||
      !::MoveFileW((base + L".asking").c_str(), (base + L".request").c_str()))
    return false;
  for (int waited = 0; waited < 2000; ++waited) {
    if (::GetFileAttributesW((base + L".done").c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    ::Sleep(5);
  }
  return false;
}

// The links asked of the maker, which the test's folder is to lose again first.
inline std::vector<std::string>& AskedLinks() {
  static std::vector<std::string> links;
  return links;
}

// Removes the links asked of the maker at the end of its scope, before the test's folder, to be
// declared after it: wine's removal of a folder would stay for ever on such a link.
class AskedLinksRemoved {
 public:
  AskedLinksRemoved() = default;
  AskedLinksRemoved(const AskedLinksRemoved&) = delete;
  AskedLinksRemoved& operator=(const AskedLinksRemoved&) = delete;
  ~AskedLinksRemoved() {
    for (const std::string& link : AskedLinks())
      AskTheLinkMaker("remove", link, "");
    AskedLinks().clear();
  }
};

// A junction at link that leads to the folder target. Where the system makes none (wine), a
// link asked of the maker beside the tests, which wine shows as a junction; a test that makes
// one declares an AskedLinksRemoved after its folder.
inline bool MakeJunction(const std::string& link, const std::string& target) {
  if (UnderWine()) {
    AskedLinks().push_back(link);
    return AskTheLinkMaker("link", link, target) &&
           (::GetFileAttributesW(Long(link).c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  }
  if (!MakeFolder(link)) return false;
  // The name that the system follows, and the one that it shows.
  const std::wstring substitute = L"\\??\\" + Long(target).substr(4);
  const std::wstring print = Long(target).substr(4);
  const size_t names = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
  std::vector<std::byte> data(8 + 8 + names);
  const auto put16 = [&](size_t at, size_t value) {
    const USHORT v = static_cast<USHORT>(value);
    std::memcpy(data.data() + at, &v, sizeof v);
  };
  const ULONG tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(data.data(), &tag, sizeof tag);
  put16(4, 8 + names);                                   // the data's length
  put16(8, 0);                                           // the substitute name's offset
  put16(10, substitute.size() * sizeof(wchar_t));        // and length
  put16(12, (substitute.size() + 1) * sizeof(wchar_t));  // the print name's offset
  put16(14, print.size() * sizeof(wchar_t));             // and length
  std::memcpy(data.data() + 16, substitute.c_str(), substitute.size() * sizeof(wchar_t));
  std::memcpy(data.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(),
              print.size() * sizeof(wchar_t));
  HANDLE folder = ::CreateFileW(Long(link).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  DWORD returned = 0;
  const bool made =
      ::DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, data.data(),
                        static_cast<DWORD>(data.size()), nullptr, 0, &returned, nullptr);
  ::CloseHandle(folder);
  return made;
}

// A file held open by another process, as an image viewer or an editor holds it, until the end of
// the scope: shared for reading, or not at all.
class HeldOpen {
 public:
  enum class Share { Read, Nothing };
  HeldOpen(const std::string& path, Share share) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, inRead = nullptr;
    if (!::CreatePipe(&outRead, &outWrite, &inherited, 0) ||
        !::CreatePipe(&inRead, &input_, &inherited, 0))
      return;
    ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    std::wstring command = L"\"" + Holder() + L"\" \"" + Long(path) + L"\" " +
                           (share == Share::Read ? L"read" : L"nothing");
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = inRead;
    start.hStdOutput = outWrite;
    start.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    const bool started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0,
                                          nullptr, nullptr, &start, &process);
    ::CloseHandle(inRead);
    ::CloseHandle(outWrite);
    if (started) {
      process_ = process.hProcess;
      ::CloseHandle(process.hThread);
      // The holder says so once the file is open.
      char said[8] = {};
      DWORD n = 0;
      held_ = ::ReadFile(outRead, said, 4, &n, nullptr) && std::string(said, n) == "held";
    }
    ::CloseHandle(outRead);
  }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  ~HeldOpen() {
    // The end of its input lets the holder go.
    if (input_ != nullptr) ::CloseHandle(input_);
    if (process_ != nullptr) {
      ::WaitForSingleObject(process_, 30000);
      ::CloseHandle(process_);
    }
  }
  bool Held() const { return held_; }

 private:
  static std::wstring Holder() {
    wchar_t self[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(std::wstring(self, length)).parent_path().wstring() + L"\\" +
           std::filesystem::path(FILE_HOLDER).wstring();
  }
  HANDLE input_ = nullptr;
  HANDLE process_ = nullptr;
  bool held_ = false;
};
