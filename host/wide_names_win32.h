// Names at the Windows boundary: the programs' code page 437 bytes and the
// host's UTF-16, both ways, and UTF-8 console text as UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace host::win32 {

// A code page 437 name or path as the host's UTF-16.
std::wstring wide_name(std::string_view cp437_name);
// A host name as code page 437 bytes; a character that code page 437 lacks
// becomes '?', which no Windows name contains, so it never names another file.
std::string narrow_name(std::wstring_view host_name);
// UTF-8 text as UTF-16, for a console.
std::wstring wide_text(std::string_view utf8);

}  // namespace host::win32
