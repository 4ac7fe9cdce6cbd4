/*
 * Reads strings from the resource module, giving an empty string for a missing id.
 */
#include "framework/win/resource_strings_win.h"

#include "framework/win/resource_module_win.h"

namespace kv {

std::string ResourceModuleStrings::Load(uint32_t id) const {
    return LoadResString(id);
}

} // namespace kv
