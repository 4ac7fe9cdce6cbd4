#pragma once
// The node cache: every macro of the server trees by identifier, so that a re-fetched menu takes over
// the children that did not change instead of fetching them again. The cache does not own the macros;
// the trees do.

#include "framework/macro_guid.h"

namespace kv {
class CMacro;
}

namespace kv::net {

class NodeCache {
public:
    CMacro* Find(const MacroGuid& id) const noexcept;
    void Enter(CMacro& macro); // under its own identifier
    // Forgets the macro, everything below it and a root's additional data record, where the cache still
    // names these objects.
    void ForgetSubtree(const CMacro& macro) noexcept;
    void Clear() noexcept { map_.Clear(); }
    size_t Size() const noexcept { return map_.Size(); }

private:
    void ForgetObject(const CMacro& macro) noexcept;

    MacroGuidMap<CMacro*> map_{257};
};

} // namespace kv::net
