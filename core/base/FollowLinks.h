#pragma once

#include <optional>
#include <string>

// Where path leads through symbolic links, the last one included: path itself when it is not a
// link, the place a dangling link names. Nothing when the links go round in circles or cannot
// be read.
std::optional<std::string> FollowLinks(const std::string& path);
