/*
 * Maps identifiers to macros the cache does not own. Enter replaces any entry for the same
 * identifier. Forgetting erases an entry only while it still names that very object, so forgetting
 * an old object after its replacement was entered keeps the replacement.
 */
#include "netclient/session/node_cache.h"

#include "macros/menu_macro.h"

namespace kv::net {

CMacro* NodeCache::Find(const MacroGuid& id) const noexcept {
    CMacro* const* found = map_.Find(id);
    return found != nullptr ? *found : nullptr;
}

void NodeCache::Enter(CMacro& macro) {
    map_.Set(macro.guid, &macro);
}

void NodeCache::ForgetObject(const CMacro& macro) noexcept {
    if (Find(macro.guid) == &macro) {
        map_.Erase(macro.guid);
    }
}

void NodeCache::ForgetSubtree(const CMacro& macro) noexcept {
    ForgetObject(macro);
    // The record hangs off the root rather than among its children, so it is forgotten separately.
    if (const auto* root = DynamicDowncast<CRootMacro>(&macro); root != nullptr && root->additionalData) {
        ForgetObject(*root->additionalData);
    }
    if (const auto* menu = DynamicDowncast<CMenuMacro>(&macro)) {
        for (const auto& child : menu->children) {
            ForgetSubtree(*child);
        }
    }
}

} // namespace kv::net
