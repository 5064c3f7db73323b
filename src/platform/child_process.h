// Running other programs: a helper whose output we read, and an interactive
// program that takes over the terminal until it ends.
#pragma once

#include <string>
#include <vector>

namespace corvane {

// Runs argv (looked up on PATH) with no input and returns what it wrote on
// stdout, at most maxBytes; false when it could not be started, failed, or
// took longer than timeoutMillis (it is then killed).
bool CaptureOutput(const std::vector<std::string>& argv, size_t maxBytes, int timeoutMillis,
                   std::string& output);

// True when a program of that name is on PATH.
bool ProgramOnPath(const std::string& name);

// Runs argv in the foreground on our terminal and waits for it to end.
// Ctrl-C and Ctrl-\ typed meanwhile belong to it, not to us.
void RunInForeground(const std::vector<std::string>& argv);

}  // namespace corvane
