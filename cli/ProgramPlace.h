#pragma once

#include <optional>
#include <string>
#include <string_view>

// Where the launcher's companion programs lie: beside it in a build tree, in the program's own
// folder under libexec once installed (libexecFromBin: that folder relative to the launcher's).
// Nothing when neither place holds an executable of that name.
std::optional<std::string> CompanionProgram(std::string_view name, std::string_view libexecFromBin);

// Replaces this process with the program at path, the arguments as they are; returns only when
// that failed.
void ExecProgram(const std::string& path, char** argv);

// Whether WAYLAND_DISPLAY names a Wayland display that takes a connection.
bool WaylandDisplayAnswers();
