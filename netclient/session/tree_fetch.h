#pragma once
// Fetching a server macro with its subtree, node by node, into new macro objects.
//
// The server's graph is not trusted: the fetch keeps the identifiers on the current path and those seen
// so far, and refuses a cycle, an identifier listed twice, a cached macro that another menu holds, a
// record whose class is not the node's kind, an additional data record anywhere but first below a
// storage root, nesting deeper than kMaxFetchDepth and more than kMaxFetchNodes nodes. Nothing in the
// existing trees changes until the caller adopts a complete result.

#include "netclient/session/node_cache.h"
#include "netclient/wire/macro_node.h"

#include "framework/macro_guid.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

namespace kv {
class CMacro;
class CRootMacro;
} // namespace kv

namespace kv::net {

// Where the server sends its nodes from (the request connection's GetMacro).
class INodeSource {
public:
    virtual ~INodeSource() = default;
    // The node of `id`; nothing when the request failed.
    virtual std::optional<wire::MacroNode> GetNode(const MacroGuid& id) = 0;
};

// What the fetched macro is to be.
enum class FetchPlace : uint8_t {
    StorageRoot,    // a node without record: an empty root macro is made for it
    AdditionalData, // a storage root's additional data record (kind 254)
    Member,         // any macro inside a storage
    FirstBelowRoot, // a storage root's first child: a member or the root's additional data record
};

enum class FetchFault : uint8_t {
    None,
    Request,        // the server did not send the node (the last status may say why)
    Cycle,          // a macro lists itself or one of the menus above it
    Duplicate,      // an identifier listed twice in the fetched tree
    ChildElsewhere, // a cached macro that a menu other than the re-fetched one holds
    NoIdentifier,   // an all-zero child identifier
    BadRecord,      // the record does not read as one macro with the node's identifier
    KindMismatch,   // the record's class is not the node's kind, or the node is not what its place needs
    MisplacedAdditionalData, // kind 254 other than as a storage root's first child
    TooDeep,
    TooManyNodes,
};

// A fetched subtree, not yet part of any tree.
class FetchedTree {
public:
    FetchedTree();
    ~FetchedTree();
    FetchedTree(FetchedTree&&) noexcept;
    FetchedTree& operator=(FetchedTree&&) noexcept;

    // Puts the subtree together: macros that were taken over leave their old places (the menu being
    // replaced); every new macro is entered in the cache with its stale flag cleared.
    std::unique_ptr<CMacro> Adopt(NodeCache& cache);

    struct Node;

private:
    friend class TreeFetch;
    std::unique_ptr<Node> root_;
};

class TreeFetch {
public:
    TreeFetch(INodeSource& source, const NodeCache& cache) noexcept : source_(source), cache_(cache) {}

    // Fetches `id` and its subtree. `replaced` is the macro the result will replace (its cached children
    // that are not stale may be taken over), or null; `depth` is the depth of `id` below its storage root.
    std::optional<FetchedTree> Fetch(const MacroGuid& id, FetchPlace place, uint32_t depth,
                                     const CMacro* replaced);

    FetchFault Fault() const noexcept { return fault_; }

private:
    struct GuidHash {
        size_t operator()(const MacroGuid& g) const noexcept;
    };

    std::unique_ptr<FetchedTree::Node> FetchNode(const MacroGuid& id, FetchPlace place, uint32_t depth,
                                                 const CMacro* old);
    std::unique_ptr<FetchedTree::Node> TakeOver(CMacro& cached, const CRootMacro* ownerRoot);
    bool Count(size_t nodes);
    bool Refuse(FetchFault fault);

    INodeSource& source_;
    const NodeCache& cache_;
    std::unordered_set<MacroGuid, GuidHash> path_;
    std::unordered_set<MacroGuid, GuidHash> seen_;
    size_t nodes_ = 0;
    FetchFault fault_ = FetchFault::None;
};

// The depth of a macro below its storage root (0 for a root or a detached macro).
uint32_t DepthBelowRoot(const CMacro& macro) noexcept;

} // namespace kv::net
