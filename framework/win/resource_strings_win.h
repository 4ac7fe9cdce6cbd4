#pragma once
// Resource strings from the resource module (the language library), for portable code that takes
// a kv::IResourceStrings.

#include "framework/resource_strings.h"

namespace kv {

class ResourceModuleStrings final : public IResourceStrings {
public:
    std::string Load(uint32_t id) const override;
};

} // namespace kv
