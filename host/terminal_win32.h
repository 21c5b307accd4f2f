// The Windows console's control handler (terminal_win32.cpp), which the
// console calls for Ctrl-C and Ctrl-Break on a thread of its own.
#pragma once

#include <windows.h>

namespace host {

// Notes Ctrl-C and Ctrl-Break while the break check is on and takes them
// without effect while it is off; other events go to the next handler.
BOOL WINAPI console_break_handler(DWORD type);

}  // namespace host
