#pragma once
// Fetches a storage tree node by node with GetMacro, as the client does, without trusting the server's
// graph: a child already seen in this fetch (a cycle or a duplicate) and depth or count past the
// bounds end the fetch with an error.

#include "tools/kvprobe/probe_client.h"

#include <map>
#include <string>

namespace kv::probe {

struct GuidLess {
    bool operator()(const MacroGuid& a, const MacroGuid& b) const noexcept { return a.words < b.words; }
};
using NodeMap = std::map<MacroGuid, wire::MacroNode, GuidLess>;

struct TreeBounds {
    size_t maxNodes = 1'000'000;
    size_t maxDepth = 256;
};

// Adds every node below `root` (itself included) to `nodes`. False with `error` on the first failed
// request or a graph fault.
bool FetchTree(ProbeClient& client, const MacroGuid& root, NodeMap& nodes, std::string& error,
               const TreeBounds& bounds = {});

} // namespace kv::probe
