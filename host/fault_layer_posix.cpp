// The kill and the stop of the kill-point and fault layer on a POSIX host.
#include <signal.h>
#include <unistd.h>

#include "host/fault_layer.h"

namespace host {

void end_process_now() {
  raise(SIGKILL);
  for (;;) {
  }
}

void stop_process() {
  raise(SIGSTOP);
}

unsigned long stopping_id() {
  return static_cast<unsigned long>(getpid());
}

}  // namespace host
