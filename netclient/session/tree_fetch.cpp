/*
 * Reads a macro tree from the server one node at a time through source_, building
 * FetchedTree::Node objects without touching the live trees. A child whose cached macro is current
 * and already belongs to the macro being replaced is taken over with its subtree instead of read.
 * The walk refuses excess depth, too many nodes, repeated identifiers, cycles and misplaced kinds,
 * keeping the first fault. Adopt then builds the macros and enters the fresh ones in the cache.
 */
#include "netclient/session/tree_fetch.h"

#include "netclient/session/session_constants.h"

#include "framework/archive.h"
#include "macros/macro_process.h"
#include "macros/macro_tree.h"
#include "macros/menu_macro.h"

namespace kv::net {

// One macro of a fetch: either read anew (with its children and a root's record) or a cached macro
// taken over as it stands.
struct FetchedTree::Node {
    // FetchNode fills fresh, TakeOver sets reused; a reused node has no children of its own
    // because its subtree comes with the macro.
    std::unique_ptr<CMacro> fresh;
    CMacro* reused = nullptr;
    CRootMacro* reusedFromRoot = nullptr; // a taken-over additional data record: the root that holds it
    bool isRecord = false;                // an additional data record (kind 254)
    std::vector<std::unique_ptr<Node>> children;
    // Set only on a storage root's node, holding the record that was its first child.
    std::unique_ptr<Node> additionalData;
};

FetchedTree::FetchedTree() = default;
FetchedTree::~FetchedTree() = default;
FetchedTree::FetchedTree(FetchedTree&&) noexcept = default;
FetchedTree& FetchedTree::operator=(FetchedTree&&) noexcept = default;

namespace {

std::unique_ptr<CMacro> AdoptNode(FetchedTree::Node& node, NodeCache& cache) {
    // A taken-over record is moved out of its old root and a taken-over macro is detached from its
    // old parent; neither is entered in the cache again.
    if (node.reused != nullptr) {
        if (node.reusedFromRoot != nullptr) {
            return std::move(node.reusedFromRoot->additionalData);
        }
        return node.reused->parent->RemoveChild(node.reused);
    }
    std::unique_ptr<CMacro> macro = std::move(node.fresh);
    if (auto* menu = DynamicDowncast<CMenuMacro>(macro.get())) {
        for (auto& child : node.children) {
            menu->AddChild(AdoptNode(*child, cache));
        }
    }
    if (node.additionalData) {
        // The cast holds because additionalData is set only on storage root nodes, which FetchNode
        // builds as CRootMacro.
        auto* root = static_cast<CRootMacro*>(macro.get());
        std::unique_ptr<CMacro> record = AdoptNode(*node.additionalData, cache);
        root->additionalData.reset(static_cast<CAdditionalData*>(record.release()));
    }
    // Only freshly built macros are marked current and entered; their children were entered first
    // by the recursion.
    macro->stale = 0;
    cache.Enter(*macro);
    return macro;
}

// Reads a node's record as one macro. Null when it is not exactly one macro record.
std::unique_ptr<CMacro> ReadRecord(const std::vector<uint8_t>& record) {
    ScopedMacroSwitch guids(MacroState().guidsPresent, true);
    CArchive ar(record);
    std::unique_ptr<CMacro> macro = ReadSingleMacro(ar);
    if (!macro || ar.Failed() || !ar.AtEnd()) {
        return nullptr;
    }
    return macro;
}

} // namespace

std::unique_ptr<CMacro> FetchedTree::Adopt(NodeCache& cache) {
    if (!root_) {
        return nullptr;
    }
    std::unique_ptr<CMacro> macro = AdoptNode(*root_, cache);
    // Adopting empties the fetched tree, so a second Adopt returns null.
    root_.reset();
    return macro;
}

size_t TreeFetch::GuidHash::operator()(const MacroGuid& g) const noexcept {
    return (static_cast<size_t>(g.words[0]) << 1) ^ g.words[1] ^ (static_cast<size_t>(g.words[2]) << 3) ^
           g.words[3];
}

uint32_t DepthBelowRoot(const CMacro& macro) noexcept {
    uint32_t depth = 0;
    // Counts links up to a storage root or the top: a macro in a menu under the root has depth 2,
    // the menu depth 1.
    for (const CMacro* at = &macro; at->parent != nullptr && !at->IsKindOf(&CRootMacro::classInfo);
         at = at->parent) {
        ++depth;
    }
    return depth;
}

bool TreeFetch::Refuse(FetchFault fault) {
    // Only the first fault is kept; returning false lets callers end with a call to Refuse.
    if (fault_ == FetchFault::None) {
        fault_ = fault;
    }
    return false;
}

bool TreeFetch::Count(size_t nodes) {
    nodes_ += nodes;
    // The running total includes taken-over subtrees: at 99,999 nodes, taking over a 2-node
    // subtree reaches 100,001 and is refused.
    return nodes_ <= kMaxFetchNodes || Refuse(FetchFault::TooManyNodes);
}

std::optional<FetchedTree> TreeFetch::Fetch(const MacroGuid& id, FetchPlace place, uint32_t depth,
                                            const CMacro* replaced) {
    path_.clear();
    seen_.clear();
    nodes_ = 0;
    fault_ = FetchFault::None;
    // depth is the depth of the fetched node itself, checked before any request is made.
    if (depth > kMaxFetchDepth) {
        Refuse(FetchFault::TooDeep);
        return std::nullopt;
    }
    std::unique_ptr<FetchedTree::Node> node = FetchNode(id, place, depth, replaced);
    if (!node) {
        return std::nullopt;
    }
    FetchedTree tree;
    tree.root_ = std::move(node);
    return tree;
}

std::unique_ptr<FetchedTree::Node> TreeFetch::TakeOver(CMacro& cached, const CRootMacro* ownerRoot) {
    // The macro comes with its whole subtree: none of it may appear elsewhere in this fetch.
    bool clash = false;
    size_t count = 0;
    // Every identifier of the subtree is added to seen_, so a later node naming one of them is
    // refused as a duplicate.
    ForEachMacro(cached, [&](CMacro& macro) {
        ++count;
        if (path_.count(macro.guid) != 0 || !seen_.insert(macro.guid).second) {
            clash = true;
        }
    });
    if (clash) {
        Refuse(FetchFault::Duplicate);
        return nullptr;
    }
    if (!Count(count)) {
        return nullptr;
    }
    auto node = std::make_unique<FetchedTree::Node>();
    node->reused = &cached;
    node->reusedFromRoot = const_cast<CRootMacro*>(ownerRoot);
    return node;
}

std::unique_ptr<FetchedTree::Node> TreeFetch::FetchNode(const MacroGuid& id, FetchPlace place, uint32_t depth,
                                                        const CMacro* old) {
    // The identifier is claimed before the request, so a repeat is refused without asking the
    // server again.
    if (!seen_.insert(id).second) {
        Refuse(FetchFault::Duplicate);
        return nullptr;
    }
    if (!Count(1)) {
        return nullptr;
    }
    std::optional<wire::MacroNode> wireNode = source_.GetNode(id);
    if (!wireNode) {
        Refuse(FetchFault::Request);
        return nullptr;
    }
    auto node = std::make_unique<FetchedTree::Node>();
    // A storage root must be requested as one and be of menu kind; it is built empty, with no
    // record read.
    if (wireNode->IsStorageRoot()) {
        if (place != FetchPlace::StorageRoot || wireNode->kind != wire::kMenuKind) {
            Refuse(FetchFault::KindMismatch);
            return nullptr;
        }
        auto root = std::make_unique<CRootMacro>();
        root->guid = id;
        node->fresh = std::move(root);
    } else {
        if (place == FetchPlace::StorageRoot) {
            Refuse(FetchFault::KindMismatch);
            return nullptr;
        }
        node->isRecord = wireNode->kind == wire::kAdditionalDataKind;
        // A record may stand only in a record place or first below the root, and the
        // AdditionalData place accepts nothing but a record.
        const bool recordAllowed = place == FetchPlace::AdditionalData || place == FetchPlace::FirstBelowRoot;
        if (node->isRecord && !recordAllowed) {
            Refuse(FetchFault::MisplacedAdditionalData);
            return nullptr;
        }
        if (!node->isRecord && place == FetchPlace::AdditionalData) {
            Refuse(FetchFault::KindMismatch);
            return nullptr;
        }
        std::unique_ptr<CMacro> macro = ReadRecord(wireNode->record);
        if (!macro || macro->guid != id) {
            Refuse(FetchFault::BadRecord);
            return nullptr;
        }
        // The class read must match the node's kind, and a record may not bring in a root.
        if (macro->ClassKind() != wireNode->kind || macro->IsKindOf(&CRootMacro::classInfo)) {
            Refuse(FetchFault::KindMismatch);
            return nullptr;
        }
        node->fresh = std::move(macro);
    }
    // Children listed by a node that is not of menu kind are not fetched.
    if (wireNode->kind != wire::kMenuKind || wireNode->children.empty()) {
        return node;
    }

    const bool isRoot = place == FetchPlace::StorageRoot;
    const auto* oldRoot = DynamicDowncast<CRootMacro>(old);
    // The depth limit is checked only when there are children: at depth 64 an empty menu is
    // accepted, a menu with children refused.
    if (depth + 1 > kMaxFetchDepth) {
        Refuse(FetchFault::TooDeep);
        return nullptr;
    }
    // path_ holds the identifiers of the menus being walked, from the fetched node down to this
    // one.
    path_.insert(id);
    for (size_t i = 0; i < wireNode->children.size(); ++i) {
        const MacroGuid& childId = wireNode->children[i];
        if (childId.IsNone()) {
            Refuse(FetchFault::NoIdentifier);
            return nullptr;
        }
        // Ancestors are also in seen_, so the path is checked first to report a cycle rather than
        // a duplicate.
        if (path_.count(childId) != 0) {
            Refuse(FetchFault::Cycle);
            return nullptr;
        }
        if (seen_.count(childId) != 0) {
            Refuse(FetchFault::Duplicate);
            return nullptr;
        }
        const bool recordSlot = isRoot && i == 0;
        std::unique_ptr<FetchedTree::Node> child;
        CMacro* cached = cache_.Find(childId);
        // A current cached child is taken over only where it already sits: as the old root's
        // record, or as a child of the old macro.
        if (cached != nullptr && cached->stale == 0) {
            const bool cachedRecord = cached->IsKindOf(&CAdditionalData::classInfo);
            if (cachedRecord) {
                if (!recordSlot) {
                    Refuse(FetchFault::MisplacedAdditionalData);
                    return nullptr;
                }
                if (oldRoot == nullptr || oldRoot->additionalData.get() != cached) {
                    Refuse(FetchFault::ChildElsewhere);
                    return nullptr;
                }
                child = TakeOver(*cached, oldRoot);
            } else {
                if (old == nullptr || cached->parent != old) {
                    Refuse(FetchFault::ChildElsewhere);
                    return nullptr;
                }
                child = TakeOver(*cached, nullptr);
            }
            if (!child) {
                return nullptr;
            }
            if (cachedRecord) {
                node->additionalData = std::move(child);
                continue;
            }
        } else {
            // A child's older self, when the cache holds a stale one: its own children may be taken over.
            child = FetchNode(childId, recordSlot ? FetchPlace::FirstBelowRoot : FetchPlace::Member,
                              depth + 1, cached);
            if (!child) {
                return nullptr;
            }
            if (child->isRecord) {
                node->additionalData = std::move(child);
                continue;
            }
        }
        node->children.push_back(std::move(child));
    }
    path_.erase(id);
    return node;
}

} // namespace kv::net
