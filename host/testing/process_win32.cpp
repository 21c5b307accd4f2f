// Runs a built program as a process on Windows (CreateProcessW): standard
// input, output and error on pipes, a clean environment, a timeout.
#include "host/testing/process_win32.h"

#include <windows.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testing_support {
namespace {

std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

// Reads a pipe to its end on a thread of its own.
std::thread reader(HANDLE pipe, std::string* into) {
  return std::thread([pipe, into] {
    char buf[65536];
    DWORD n = 0;
    while (ReadFile(pipe, buf, sizeof buf, &n, nullptr) && n > 0) into->append(buf, n);
    CloseHandle(pipe);
  });
}

struct Pipe {
  HANDLE read = nullptr, write = nullptr;
};

// A pipe whose child end (read or write) is inherited.
Pipe make_pipe(bool child_reads) {
  Pipe p;
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  if (!CreatePipe(&p.read, &p.write, &sa, 0)) throw std::runtime_error("CreatePipe");
  SetHandleInformation(child_reads ? p.write : p.read, HANDLE_FLAG_INHERIT, 0);
  return p;
}

// The attribute list that lets a child inherit only the given handles. Without
// it a child inherits every inheritable handle of the test at that moment, the
// files that other threads have open through the C runtime among them: while
// it runs, a program of another thread cannot replace such a file, and a pipe
// of another program stays open and its reader waits.
class InheritOnly {
 public:
  explicit InheritOnly(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    buffer_.resize(size);
    if (!InitializeProcThreadAttributeList(list(), 1, 0, &size)) {
      throw std::runtime_error("InitializeProcThreadAttributeList");
    }
    if (!UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      DeleteProcThreadAttributeList(list());
      throw std::runtime_error("UpdateProcThreadAttribute");
    }
  }
  ~InheritOnly() { DeleteProcThreadAttributeList(list()); }
  InheritOnly(const InheritOnly&) = delete;
  InheritOnly& operator=(const InheritOnly&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST list() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
  }

 private:
  std::vector<HANDLE> handles_;
  std::vector<char> buffer_;
};

PROCESS_INFORMATION start(const std::string& name, const std::vector<std::string>& args,
                          const RunOptions& options, const Pipe& in, const Pipe& out,
                          const Pipe& err) {
  const std::wstring path = wide(program_path(name, options));
  std::wstring command = quoted(path);
  for (const std::string& arg : args) command += L" " + quoted(wide(arg));
  std::wstring env = environment_block(options);
  const std::wstring cwd = wide(options.cwd);
  const HANDLE input = options.input_unreadable ? in.write : in.read;
  InheritOnly inherited({input, out.write, err.write});
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = input;
  si.StartupInfo.hStdOutput = out.write;
  si.StartupInfo.hStdError = err.write;
  si.lpAttributeList = inherited.list();
  return create_process(path, command, true,
                        CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT, env, cwd,
                        &si.StartupInfo);
}

}  // namespace

PROCESS_INFORMATION create_process(const std::wstring& path, std::wstring command, bool inherit,
                                   DWORD flags, std::wstring env, const std::wstring& cwd,
                                   STARTUPINFOW* si) {
  PROCESS_INFORMATION pi{};
  DWORD error = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt != 0) Sleep(200);
    if (CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, inherit, flags, env.data(),
                       cwd.empty() ? nullptr : cwd.c_str(), si, &pi)) {
      CloseHandle(pi.hThread);
      return pi;
    }
    error = GetLastError();
  }
  throw std::runtime_error("cannot start " + narrow(path) + ": error " + std::to_string(error));
}

// One argument as the C runtime of the child splits its command line again:
// quoted when it is empty or holds a blank, tab or quote; backslashes doubled
// only in front of a quote.
std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

// The environment block: what every Windows program needs (the system's
// directories), PATH, TERM=dumb and the entries of the options, sorted by
// name as Windows wants it.
std::wstring environment_block(const RunOptions& o) {
  std::map<std::string, std::string> env;
  for (const char* keep : {"PATH", "SystemRoot", "SystemDrive", "TEMP", "TMP", "USERPROFILE"}) {
    wchar_t value[32768];
    const DWORD n = GetEnvironmentVariableW(wide(keep).c_str(), value, 32768);
    if (n > 0 && n < 32768) env[keep] = narrow(std::wstring(value, n));
  }
  env["TERM"] = "dumb";
  for (const auto& [k, v] : o.env) env[k] = v;
  if (!o.fake_time.empty()) env["TORVEL_FAKE_TIME"] = o.fake_time;
  std::wstring block;
  for (const auto& [k, v] : env) block += wide(k + "=" + v) + L'\0';
  return block + L'\0';
}

std::string program_path(const std::string& name) {
  // The programs are built into the directory of the test programs.
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring dir(self, n);
  dir.erase(dir.find_last_of(L"\\/") + 1);
  const bool has_suffix = name.size() > 4 && name.substr(name.size() - 4) == ".exe";
  return narrow(dir) + name + (has_suffix ? "" : ".exe");
}

std::string program_path(const std::string& name, const RunOptions& options) {
  const bool test_build = options.fault_layer || !options.fake_time.empty();
  return program_path(test_build ? "fault-layer\\" + name : name);
}

WindowsRun start_run(const std::string& name, const std::vector<std::string>& args,
                     const RunOptions& options, RunResult* result) {
  const bool unreadable = options.input_unreadable;
  const Pipe in = make_pipe(!unreadable), out = make_pipe(false), err = make_pipe(false);
  WindowsRun run;
  run.process = start(name, args, options, in, out, err).hProcess;
  for (HANDLE child_end : {unreadable ? in.write : in.read, out.write, err.write}) {
    CloseHandle(child_end);
  }
  run.out_reader = reader(out.read, &result->out);
  run.err_reader = reader(err.read, &result->err);
  // The input is written whole, then the pipe closed: the end of input.
  run.feeder = std::thread(
      [h = unreadable ? in.read : in.write, input = unreadable ? std::string() : options.input] {
        DWORD n = 0;
        for (size_t fed = 0; fed < input.size(); fed += n) {
          const DWORD want = static_cast<DWORD>(std::min<size_t>(input.size() - fed, 65536));
          if (!WriteFile(h, input.data() + fed, want, &n, nullptr) || n == 0) break;
        }
        CloseHandle(h);
      });
  return run;
}

int finish_run(WindowsRun* run, bool terminated, bool test_build) {
  DWORD code = 0;
  GetExitCodeProcess(run->process, &code);
  CloseHandle(run->process);
  run->process = nullptr;
  run->feeder.join();
  run->out_reader.join();
  run->err_reader.join();
  // The fault layer's kill ends the test build with 137, which no program
  // gives otherwise: like a SIGKILL, no normal exit.
  return terminated || (test_build && code == 137) ? -1 : static_cast<int>(code);
}

RunResult run_program(const std::string& name, const std::vector<std::string>& args,
                      const RunOptions& options) {
  RunResult result;
  WindowsRun run = start_run(name, args, options, &result);
  const DWORD wait_ms = options.kill_after_us > 0
                            ? static_cast<DWORD>(options.kill_after_us / 1000)
                            : static_cast<DWORD>(options.timeout_seconds) * 1000;
  const bool ended = WaitForSingleObject(run.process, wait_ms) == WAIT_OBJECT_0;
  if (!ended) {
    TerminateProcess(run.process, 1);
    WaitForSingleObject(run.process, INFINITE);
  }
  result.exit_code = finish_run(&run, !ended, program_path(name, options) != program_path(name));
  return result;
}

}  // namespace testing_support
