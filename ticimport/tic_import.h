// TicImport: the whole run of the program, from the banner to the exit code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ticimport {

constexpr std::string_view kBanner = "Tick to Torvel v0.62\xE2";
constexpr std::string_view kMakerNotice = "Torvel host tools";
constexpr std::string_view kDefaultConfigPath = "TIC.CFG";
constexpr size_t kConfigPathCapacity = 79;

// The configuration path of a command line (arguments without the program
// name): exactly one argument is the path as typed, cut to 79 characters;
// otherwise TIC.CFG in the current directory.
std::string ConfigPath(const std::vector<std::string>& args);

// How a run ended. A non-empty failure is a line for standard error: the new
// TORVEL.TIC could not be made, and any old one was left as it was.
struct RunOutcome {
  int ExitCode = 0;
  std::string Failure;
};

// Shows the banner and converts the configuration into TORVEL.TIC.
RunOutcome TicImport(const std::vector<std::string>& args);

}  // namespace ticimport
