/*
 * Builds the wire node that stores one macro from its type code, its children's identifiers and
 * its archived record.
 */
#include "netclient/session/stored_node.h"

#include "framework/archive.h"
#include "macros/macro_tree.h"
#include "macros/menu_macro.h"

namespace kv::net {

std::optional<wire::MacroNode> MakeStoredNode(CMacro& macro) {
    wire::MacroNode node;
    node.kind = static_cast<uint16_t>(macro.ClassKind());
    auto* root = DynamicDowncast<CRootMacro>(&macro);
    if (auto* menu = DynamicDowncast<CMenuMacro>(&macro)) {
        // The record goes first because the fetch treats index 0 of a storage root's children as
        // the record's slot.
        if (root != nullptr && root->additionalData) {
            node.children.push_back(root->additionalData->guid);
        }
        for (const auto& child : menu->children) {
            node.children.push_back(child->guid);
        }
    }
    if (root == nullptr) {
        CArchive ar(&node.record);
        WriteSingleMacro(ar, macro);
        // An empty record is refused like a failed write.
        if (ar.Failed() || node.record.empty()) {
            return std::nullopt;
        }
    }
    return node;
}

} // namespace kv::net
