#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/FileStat.h"
#include "core/base/UniqueFd.h"

// What the core's Windows sources share. The core keeps text and paths in UTF-8; every call of
// the system takes them in UTF-16, paths in their long form, which no length limit applies to.
// The system's handles stand behind the C library's descriptors that UniqueFd owns.

std::wstring Utf16(std::string_view utf8);
std::string Utf8(std::wstring_view utf16);

// path as the wide calls take it whatever its length: absolute, with backslashes, in the long
// form (\\?\C:\..., \\?\UNC\server\share\... for a share). Empty for the empty path.
std::wstring LongPath(const std::string& path);
// A path that the system gave back, as the core keeps it: UTF-8, without the long form's prefix.
std::string PlainPath(std::wstring_view path);

// Where the last folder separator of path is, either slash; npos when there is none.
size_t LastSeparator(std::string_view path);
// The folder that what path names lies in: "." for a bare name, a root kept whole ("C:\", "/").
std::string FolderOf(const std::string& path);

// The HANDLE that fd stands for.
void* HandleOf(const UniqueFd& fd);
// A descriptor that owns handle from now on; an invalid one, the handle closed, when none can be
// made. INVALID_HANDLE_VALUE gives an invalid one.
UniqueFd AdoptHandle(void* handle);

// errno set to what the system's last error means, as the core's callers read it.
void SetErrnoFromLastError();

// The status of what handle holds open. Opened as a link itself, a symbolic link or a junction
// is a link; other kinds of reparse points (files kept in the cloud) are what they stand for.
// Whether it is ours is read from its owner, which a handle opened with READ_CONTROL can tell.
std::optional<FileStatus> StatusOfHandle(void* handle);
// The long path of what handle holds open, by the name it has now.
std::wstring PathOfHandle(void* handle);

// Opens what the long path names for its status alone, a link itself when link says so.
UniqueFd OpenForStatus(const std::wstring& path, LastLink link);

// What a file is opened for, and how, within a folder that a handle holds open.
struct OpenInFolder {
  unsigned long access;  // the system's access rights
  unsigned long share;   // FILE_SHARE_*
  bool create = false;   // made anew, never through a link; else opened as it is there
};
// Opens leaf, a link itself, in the folder that folder holds open, whatever names lead to that
// folder meanwhile and however long its path is, as POSIX's openat does; the system's last error
// says why not.
UniqueFd OpenIn(const UniqueFd& folder, std::string_view leaf, const OpenInFolder& how);
// Gives what handle holds open the name at the long path, over a file there only when replace
// says so; the system's last error says why not.
bool RenameTo(void* handle, const std::wstring& path, bool replace);

// Whether the folder's listing shows a link at the long path: a symbolic link or a junction, or a
// reparse point that does not say its kind, as wine shows the links of the file system below it
// (whose handles then open what they lead to, even when asked for the link itself).
bool ListedAsLink(const std::wstring& path);

// Makes the folder at the long path with its missing parents; true when it is there at the end.
bool CreateFolders(const std::wstring& path);
