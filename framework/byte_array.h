#pragma once
// A byte array stored as a count and the raw bytes.

#include <cstdint>
#include <vector>

namespace kv {

class CArchive;

class CBArray {
public:
    std::vector<uint8_t> bytes;

    // Reads or writes as the archive's direction says; a count larger than the data left is an error.
    void Serialize(CArchive& ar) noexcept;

    friend bool operator==(const CBArray&, const CBArray&) = default;
};

} // namespace kv
