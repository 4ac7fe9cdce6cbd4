/*
 * Walks the tree below a root with one GetMacro request per node, depth-first, collecting nodes in
 * a local map that reaches `nodes` only when the whole walk succeeds, so a failed fetch leaves
 * `nodes` untouched.
 */
#include "tools/kvprobe/tree_fetch.h"

#include <vector>

namespace kv::probe {

bool FetchTree(ProbeClient& client, const MacroGuid& root, NodeMap& nodes, std::string& error,
               const TreeBounds& bounds) {
    // Depth-first with an explicit stack; every identifier is fetched once.
    struct Pending {
        MacroGuid id;
        size_t depth;
    };
    std::vector<Pending> stack{{root, 0}};
    NodeMap seen;
    while (!stack.empty()) {
        const Pending next = stack.back();
        stack.pop_back();
        // Checked before each request, so with maxNodes 1 the root is stored and popping its first
        // child fails.
        if (next.depth > bounds.maxDepth || seen.size() >= bounds.maxNodes) {
            error = "the tree is deeper or larger than the bounds";
            return false;
        }
        const Reply reply = client.GetMacro(next.id);
        const std::optional<wire::MacroBody> body = MacroOf(reply);
        if (!body || !(body->guid == next.id)) {
            error = "GetMacro answered " + reply.Describe();
            return false;
        }
        // Pushed in reverse so children are popped in their listed order.
        for (auto child = body->node.children.rbegin(); child != body->node.children.rend(); ++child) {
            // The current node is not yet in `seen`, so a self-reference needs its own test.
            if (seen.contains(*child) || *child == next.id) {
                error = "a child is listed twice or is its own ancestor";
                return false;
            }
            stack.push_back({*child, next.depth + 1});
        }
        // Catches an identifier that was queued twice before either copy was fetched.
        if (!seen.emplace(next.id, body->node).second) {
            error = "a macro is listed twice";
            return false;
        }
    }
    nodes.merge(seen);
    return true;
}

} // namespace kv::probe
