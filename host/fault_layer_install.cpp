// Linked into the test build of each program only: puts the kill-point and
// fault layer in front of the host before main, as the environment asks.
#include "host/fault_layer.h"

namespace {

const bool kInstalled = (host::install_fault_layer(host::FaultSettings::from_environment()), true);

}  // namespace
