// The run of the download counter: its phases in their fixed order.
#pragma once

#include <string>
#include <vector>

// Writes the banner in white: the program line, the maker's notice and an
// empty line.
void ShowBanner();
// Runs the download counter with the task arguments of its command line and
// ends the program (exit code 0).
[[noreturn]] void RunDownloadCounter(const std::vector<std::string>& args);
