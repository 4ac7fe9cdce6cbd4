/*
 * Wraps one owned registry key handle and reads, writes and deletes its values through the ANSI
 * registry calls, turning every failure into an empty optional, false or an empty key. Reads
 * either ask for the size first or pass a buffer bounded by the caller's limit, and they reject a
 * value that no longer fits. File-local helpers list subkey names and copy a whole tree.
 * DeleteSubtree and CopyTree recurse by subkey name, taking the list of names before touching the
 * children. The two recursive operations catch exceptions, so allocation failures never leave
 * their noexcept signatures.
 */
#include "shell/settings/registry_win.h"

namespace kv {

namespace {

// Longest key and value names the registry allows (in characters, with room for the NUL).
constexpr DWORD kMaxKeyNameLength = 256;
constexpr DWORD kMaxValueNameLength = 16384;

struct ValueInfo {
    DWORD type = REG_NONE;
    DWORD size = 0;
};

// Passes no data buffer, so only the type and size come back; the size can be out of date by the
// time the value is read.
std::optional<ValueInfo> QueryValueInfo(HKEY key, const char* name) noexcept {
    ValueInfo info;
    if (::RegQueryValueExA(key, name, nullptr, &info.type, nullptr, &info.size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return info;
}

// Reads the value into a buffer of `capacity` bytes; none when it does not fit or the read fails.
std::optional<std::vector<uint8_t>> QueryValueBytes(HKEY key, const char* name, size_t capacity,
                                                    DWORD* type) {
    // A zero capacity still gets one byte so that data() is a real buffer, and the size check
    // below then rejects any non-empty value. For example, with capacity 0 and a 3-byte value, the
    // call reports more data or a size of 3, and either way nothing is returned.
    std::vector<uint8_t> buffer(capacity == 0 ? 1 : capacity);
    DWORD size = static_cast<DWORD>(buffer.size());
    DWORD valueType = REG_NONE;
    if (::RegQueryValueExA(key, name, nullptr, &valueType, buffer.data(), &size) != ERROR_SUCCESS ||
        size > capacity) {
        return std::nullopt;
    }
    // Shrinks to the bytes actually read, which can be fewer than the capacity.
    buffer.resize(size);
    if (type != nullptr) {
        *type = valueType;
    }
    return buffer;
}

std::vector<std::string> SubkeyNamesOf(HKEY key) {
    std::vector<std::string> names;
    char name[kMaxKeyNameLength] = {};
    // Walks the indices until the system reports no more items.
    for (DWORD index = 0;; ++index) {
        DWORD length = kMaxKeyNameLength;
        const LONG result = ::RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS) {
            break;
        }
        // A name that does not fit the buffer (ERROR_MORE_DATA) is skipped and the walk goes on.
        // Any other error ends it with the names gathered so far.
        if (result == ERROR_SUCCESS && length < kMaxKeyNameLength) {
            names.emplace_back(name, length);
        } else if (result != ERROR_MORE_DATA) {
            break;
        }
    }
    return names;
}

bool CopyTree(HKEY from, HKEY to) noexcept {
    try {
        bool ok = true;
        // One buffer of the registry's longest value-name length serves every value.
        std::vector<char> name(kMaxValueNameLength);
        std::vector<uint8_t> data;
        for (DWORD index = 0;; ++index) {
            DWORD nameLength = static_cast<DWORD>(name.size());
            DWORD type = REG_NONE;
            DWORD size = 0;
            // This first call passes no data buffer and only learns the value's size.
            LONG result =
                ::RegEnumValueA(from, index, name.data(), &nameLength, nullptr, &type, nullptr, &size);
            if (result == ERROR_NO_MORE_ITEMS) {
                break;
            }
            if (result != ERROR_SUCCESS) {
                ok = false;
                break;
            }
            // A zero-byte value still gets one byte so that data() is non-null for the second
            // call.
            data.assign(size == 0 ? 1 : size, 0);
            // The first call overwrote nameLength with the name's length, so it is reset to the
            // buffer size.
            nameLength = static_cast<DWORD>(name.size());
            DWORD got = static_cast<DWORD>(data.size());
            result =
                ::RegEnumValueA(from, index, name.data(), &nameLength, nullptr, &type, data.data(), &got);
            // A value that grew or vanished between the two calls makes the result false but does
            // not stop the copy of the remaining values.
            if (result != ERROR_SUCCESS || got > data.size()) {
                ok = false;
                continue;
            }
            if (::RegSetValueExA(to, name.data(), 0, type, got == 0 ? nullptr : data.data(), got) !=
                ERROR_SUCCESS) {
                ok = false;
            }
        }
        // Subkeys are copied after the values. Each one is opened for reading, its counterpart is
        // created or opened under `to`, and the copy recurses into it. One failing subkey makes
        // the result false, but the others are still copied.
        for (const std::string& subkey : SubkeyNamesOf(from)) {
            const RegistryKey child = RegistryKey::Open(from, subkey, KEY_READ);
            const RegistryKey copy = RegistryKey::Create(to, subkey, KEY_READ | KEY_WRITE);
            if (!child || !copy || !CopyTree(child.get(), copy.get())) {
                ok = false;
            }
        }
        return ok;
    } catch (...) {
        return false;
    }
}

} // namespace

RegistryKey RegistryKey::Open(HKEY parent, const std::string& path, REGSAM access) noexcept {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(parent, path.c_str(), 0, access, &key) != ERROR_SUCCESS) {
        return RegistryKey();
    }
    return RegistryKey(key);
}

RegistryKey RegistryKey::Create(HKEY parent, const std::string& path, REGSAM access, bool* created) noexcept {
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (::RegCreateKeyExA(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key,
                          &disposition) != ERROR_SUCCESS) {
        return RegistryKey();
    }
    if (created != nullptr) {
        *created = disposition == REG_CREATED_NEW_KEY;
    }
    return RegistryKey(key);
}

bool RegistryKey::HasValue(const char* name) const noexcept {
    return m_key && QueryValueInfo(m_key.get(), name).has_value();
}

std::optional<uint32_t> RegistryKey::ReadDword(const char* name) const noexcept {
    if (!m_key) {
        return std::nullopt;
    }
    uint8_t bytes[4] = {};
    DWORD size = sizeof bytes;
    // Any type is accepted. A value larger than 4 bytes fails the call, and a smaller one fails
    // the size check.
    if (::RegQueryValueExA(m_key.get(), name, nullptr, nullptr, bytes, &size) != ERROR_SUCCESS || size != 4) {
        return std::nullopt;
    }
    // Assembled little-endian: bytes 0x10 0x27 0x00 0x00 give 10000.
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

std::optional<std::vector<uint8_t>> RegistryKey::ReadBinary(const char* name, size_t maxSize) const {
    if (!m_key) {
        return std::nullopt;
    }
    const std::optional<ValueInfo> info = QueryValueInfo(m_key.get(), name);
    // The limit is checked before any buffer is allocated, so an oversized value costs no
    // allocation.
    if (!info || info->size > maxSize) {
        return std::nullopt;
    }
    // The value may grow between the two calls: the read itself is bounded as well.
    return QueryValueBytes(m_key.get(), name, info->size, nullptr);
}

std::optional<std::string> RegistryKey::ReadString(const char* name, size_t maxLength) const {
    if (!m_key) {
        return std::nullopt;
    }
    // Room for the characters and a NUL; values stored without one fit as well.
    DWORD type = REG_NONE;
    const std::optional<std::vector<uint8_t>> bytes =
        QueryValueBytes(m_key.get(), name, maxLength + 1, &type);
    if (!bytes || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return std::nullopt;
    }
    std::string text(bytes->begin(), bytes->end());
    // The text ends at the first NUL, and the length limit is checked after that cut. With
    // maxLength 255, a 256-character value stored without a NUL fits the 256-byte buffer but fails
    // here.
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        text.resize(nul);
    }
    if (text.size() > maxLength) {
        return std::nullopt;
    }
    return text;
}

bool RegistryKey::WriteDword(const char* name, uint32_t value) noexcept {
    // Split little-endian, the same layout ReadDword assembles.
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return WriteRaw(name, REG_DWORD, bytes);
}

bool RegistryKey::WriteBinary(const char* name, std::span<const uint8_t> bytes) noexcept {
    return WriteRaw(name, REG_BINARY, bytes);
}

bool RegistryKey::WriteString(const char* name, std::string_view text) {
    // The copy gives c_str() a terminating NUL, which is written as part of the value. An empty
    // text writes a single NUL byte.
    std::string terminated(text);
    const auto* bytes = reinterpret_cast<const uint8_t*>(terminated.c_str());
    return WriteRaw(name, REG_SZ, std::span<const uint8_t>(bytes, terminated.size() + 1));
}

bool RegistryKey::WriteRaw(const char* name, DWORD type, std::span<const uint8_t> bytes) noexcept {
    // An empty span passes a null data pointer with size 0, which writes an empty value.
    return m_key && ::RegSetValueExA(m_key.get(), name, 0, type, bytes.empty() ? nullptr : bytes.data(),
                                     static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
}

bool RegistryKey::DeleteValue(const char* name) noexcept {
    if (!m_key) {
        return false;
    }
    const LONG result = ::RegDeleteValueA(m_key.get(), name);
    // A value that is already missing counts as deleted.
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

std::vector<std::string> RegistryKey::SubkeyNames() const {
    return m_key ? SubkeyNamesOf(m_key.get()) : std::vector<std::string>();
}

bool RegistryKey::DeleteSubtree(const std::string& subkey) noexcept {
    if (!m_key) {
        return false;
    }
    try {
        {
            // Opened with write access so that its children can be deleted. The enclosing block
            // closes this handle before the key itself is deleted.
            RegistryKey child = Open(m_key.get(), subkey, KEY_READ | KEY_WRITE);
            if (!child) {
                // True only when even a read-only open fails, which covers a missing subkey. A key
                // that opens for reading but not for writing counts as a failure.
                return !Open(m_key.get(), subkey, KEY_READ);
            }
            // Deleting while enumerating shifts the indices: take the names first.
            for (const std::string& name : child.SubkeyNames()) {
                child.DeleteSubtree(name);
            }
        }
        // RegDeleteKeyA removes only a key that has no subkeys, hence the recursive pass above. A
        // key already gone counts as success.
        const LONG result = ::RegDeleteKeyA(m_key.get(), subkey.c_str());
        return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
    } catch (...) {
        return false;
    }
}

bool RegistryKey::CopyTreeTo(const RegistryKey& target) const noexcept {
    // Both keys must be open. Existing values of the target are overwritten by name, and nothing
    // already in it is removed.
    return m_key && target && CopyTree(m_key.get(), target.get());
}

} // namespace kv
