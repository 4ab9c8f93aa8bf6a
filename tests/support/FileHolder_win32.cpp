// Holds a file open from a process of its own, as another program would, until its input ends:
// file_holder PATH read|nothing. It says "held" once the file is open.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  const DWORD share = std::wcscmp(argv[2], L"read") == 0 ? FILE_SHARE_READ : 0;
  HANDLE file = ::CreateFileW(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  std::fputs("held", stdout);
  std::fflush(stdout);
  char rest[64];
  DWORD n = 0;
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), rest, sizeof rest, &n, nullptr) && n > 0) {
  }
  ::CloseHandle(file);
  return 0;
}
