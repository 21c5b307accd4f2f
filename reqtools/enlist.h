// ReqEnlist: offers the subdirectories of the given paths for TORVEL.OKF, one
// key press each.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace reqtools {

// The candidate for a subdirectory name found under path: path with a closing
// backslash, the name and a backslash, upper-cased, at most 79 characters.
std::string CandidatePath(std::string_view path, std::string_view name);

// The whole program: banner, usage or the enlisting of every path. Returns the
// exit code (a break ends the program inside): 1 when a host path lies on no
// drive (nothing is done then) or a directory could not be listed.
int ReqEnlist(const std::vector<std::string>& args);

}  // namespace reqtools
