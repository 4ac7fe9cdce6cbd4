#include "macro_guid.h"

#include <random>

namespace kv {

MacroGuid PlatformNewMacroGuid();

// A random version-4 identifier, for builds without the system's generator.
MacroGuid PlatformNewMacroGuid() {
    static std::mt19937_64 engine{std::random_device{}()};
    const uint64_t high = engine();
    const uint64_t low = engine();
    MacroGuid guid;
    guid.words[0] = static_cast<uint32_t>(high);
    guid.words[1] = (static_cast<uint32_t>(high >> 32) & 0x0FFFFFFFu) | 0x40000000u; // version 4 in Data3
    guid.words[2] = (static_cast<uint32_t>(low) & ~0xC0u) | 0x80u;                   // variant in Data4[0]
    guid.words[3] = static_cast<uint32_t>(low >> 32);
    return guid;
}

} // namespace kv
