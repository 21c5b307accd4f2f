// The parts of the Windows launcher (process_win32.cpp) that a run going on
// beside the test is made of (background_win32.cpp).
#pragma once

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "host/testing/process.h"

namespace testing_support {

// A started program: its process, and the threads that feed its standard
// input and collect its standard output and error.
struct WindowsRun {
  HANDLE process = nullptr;
  std::thread feeder, out_reader, err_reader;
};

// One argument quoted for the command line of CreateProcessW.
std::wstring quoted(const std::wstring& arg);
// The environment block of a run: the system's directories, PATH, TERM=dumb
// and the entries of the options.
std::wstring environment_block(const RunOptions& o);

// CreateProcessW of the program at path; tried twice more, a moment apart,
// when it fails, as a Wine busy with the starts of other tests now and then
// refuses one. Throws with the host's error code when the last try fails.
PROCESS_INFORMATION create_process(const std::wstring& path, std::wstring command, bool inherit,
                                   DWORD flags, std::wstring env, const std::wstring& cwd,
                                   STARTUPINFOW* si);

// Starts the program with options.input fed to it, its outputs collected
// into result->out and result->err.
WindowsRun start_run(const std::string& name, const std::vector<std::string>& args,
                     const RunOptions& options, RunResult* result);
// Once the process has ended: waits for the threads, closes the process and
// gives the exit code, -1 when the test ended it (terminated) or the test
// build's kill did (137, host/fault_layer_win32.cpp).
int finish_run(WindowsRun* run, bool terminated, bool test_build);

}  // namespace testing_support
