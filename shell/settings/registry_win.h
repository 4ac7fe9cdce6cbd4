#pragma once
// A registry key with one owner, and the value access the program needs: DWORDs, binary values and
// strings read with explicit sizes (a string always comes back terminated; an over-long or wrongly
// typed value counts as missing), writes, deletion of values and of whole subtrees, and the names of
// the subkeys. Failures are results, never exceptions; a failed write leaves the old value.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/win/handle_win.h"

namespace kv {

class RegistryKey {
public:
    RegistryKey() noexcept = default;
    // Takes ownership of an open key.
    explicit RegistryKey(HKEY key) noexcept : m_key(key) {}

    // Opens an existing key; an empty key on failure.
    static RegistryKey Open(HKEY parent, const std::string& path, REGSAM access = KEY_READ) noexcept;
    // Opens or creates a key; an empty key on failure. `created` tells whether it was new.
    static RegistryKey Create(HKEY parent, const std::string& path, REGSAM access = KEY_READ | KEY_WRITE,
                              bool* created = nullptr) noexcept;

    HKEY get() const noexcept { return m_key.get(); }
    explicit operator bool() const noexcept { return static_cast<bool>(m_key); }
    void Close() noexcept { m_key.reset(); }

    // Whether a value of this name exists (any type).
    bool HasValue(const char* name) const noexcept;
    // A value of exactly 4 bytes, whatever its type; none otherwise.
    std::optional<uint32_t> ReadDword(const char* name) const noexcept;
    // The value's bytes when it holds at most `maxSize` of them (any type); none otherwise.
    std::optional<std::vector<uint8_t>> ReadBinary(const char* name, size_t maxSize) const;
    // A REG_SZ or REG_EXPAND_SZ value of at most `maxLength` characters (not expanded); the text ends
    // at the first NUL. None when missing, of another type or longer.
    std::optional<std::string> ReadString(const char* name, size_t maxLength) const;

    bool WriteDword(const char* name, uint32_t value) noexcept;
    bool WriteBinary(const char* name, std::span<const uint8_t> bytes) noexcept;
    // REG_SZ with its terminating NUL.
    bool WriteString(const char* name, std::string_view text);
    // Any type and data (used when copying keys).
    bool WriteRaw(const char* name, DWORD type, std::span<const uint8_t> bytes) noexcept;
    // True when the value is gone afterwards (also when it never existed).
    bool DeleteValue(const char* name) noexcept;

    // The names of the direct subkeys. The order is the registry's and differs between systems:
    // never depend on it.
    std::vector<std::string> SubkeyNames() const;
    // Deletes the subkey with all its subkeys, deepest first. True when it is gone afterwards.
    bool DeleteSubtree(const std::string& subkey) noexcept;
    // Copies every value (name, type, data) and every subkey, recursively, into `target`.
    bool CopyTreeTo(const RegistryKey& target) const noexcept;

private:
    UniqueHkey m_key;
};

} // namespace kv
