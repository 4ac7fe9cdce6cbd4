#include "macro_guid.h"

#include <windows.h>

#include <objbase.h>

#include <cstring>

namespace kv {

MacroGuid PlatformNewMacroGuid();

MacroGuid PlatformNewMacroGuid() {
    GUID guid{};
    if (FAILED(CoCreateGuid(&guid))) {
        return MacroGuid{};
    }
    // A GUID in memory is the four little-endian words of the stored form.
    std::array<uint8_t, 16> bytes{};
    static_assert(sizeof(GUID) == 16);
    std::memcpy(bytes.data(), &guid, sizeof guid);
    return MacroGuid::FromBytes(bytes);
}

} // namespace kv
