#pragma once
// The probe's sockets on POSIX: non-blocking descriptors waited for with poll.

#include "tools/kvprobe/probe_network.h"

namespace kv::probe {

// One process-wide instance; it holds no state.
INetwork& PosixNetwork();

} // namespace kv::probe
