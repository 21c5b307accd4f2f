// The kill and the stop of the kill-point and fault layer on Windows: the
// process ends at once with exit code 137 (as a shell shows a SIGKILL), and a
// stop suspends the calling thread until another process resumes it
// (ResumeThread, or NtResumeProcess for the whole process).
#include <windows.h>

#include "host/fault_layer.h"

namespace host {

void end_process_now() {
  TerminateProcess(GetCurrentProcess(), 137);
  for (;;) {
  }
}

void stop_process() {
  SuspendThread(GetCurrentThread());
}

unsigned long stopping_id() {
  return GetCurrentThreadId();
}

}  // namespace host
