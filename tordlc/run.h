// The run of the download counter: its phases in their fixed order.
#pragma once

#include <string>
#include <vector>

// Writes the banner in white: the program line, the maker's notice and an
// empty line.
void ShowBanner();
// Runs the download counter with the task arguments of its command line and
// ends the program: exit code 0, or 1 when the run could not do what it was
// asked (a file that is there but cannot be read, a lock that cannot be had,
// an update that cannot be written). The only place that ends the program.
[[noreturn]] void RunDownloadCounter(const std::vector<std::string>& args);
