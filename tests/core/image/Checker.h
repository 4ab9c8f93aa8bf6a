#pragma once

#include <stdio.h>
#include <sys/wait.h>

#include <string>
#include <vector>

struct CheckerResult {
  int exitCode = -1;
  std::string output;
};

// A child's output stream from popen, closed with pclose, which also yields its exit status.
struct ProcessPipe {
  explicit ProcessPipe(FILE* opened) : file(opened) {}
  ProcessPipe(const ProcessPipe&) = delete;
  ProcessPipe& operator=(const ProcessPipe&) = delete;
  ~ProcessPipe() {
    if (file != nullptr) ::pclose(file);
  }
  int Close() {
    int status = ::pclose(file);
    file = nullptr;
    return status;
  }
  FILE* file;
};

// Runs the independent checker script with the given arguments and collects what it printed.
inline CheckerResult RunChecker(const std::vector<std::string>& args) {
  std::string command = "'" GLIMMERBOX_PYTHON "' '" IMAGE_CHECKER "'";
  for (const std::string& arg : args)
    command += " '" + arg + "'";  // our own temporary paths and numbers: no quotes inside
  command += " 2>&1";
  CheckerResult result;
  ProcessPipe pipe{::popen(command.c_str(), "r")};
  if (pipe.file == nullptr) return result;
  char buffer[4096];
  size_t n;
  while ((n = ::fread(buffer, 1, sizeof buffer, pipe.file)) > 0)
    result.output.append(buffer, n);
  int status = pipe.Close();
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

#define EXPECT_CHECKER_PASSES(...)                     \
  do {                                                 \
    CheckerResult checked = RunChecker({__VA_ARGS__}); \
    EXPECT_EQ(checked.exitCode, 0) << checked.output;  \
  } while (0)
