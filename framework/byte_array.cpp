/*
 * Serializes CBArray as a WriteCount or ReadCount count followed by the raw bytes.
 */
#include "byte_array.h"

#include "archive.h"

namespace kv {

void CBArray::Serialize(CArchive& ar) noexcept {
    if (ar.IsStoring()) {
        if (bytes.size() > UINT32_MAX) {
            ar.Fail(ArchiveError::LimitExceeded);
            return;
        }
        ar.WriteCount(static_cast<uint32_t>(bytes.size()));
        ar.WriteBytes(bytes);
    } else {
        // Element size 1 rejects a count beyond the bytes left before any allocation.
        const uint32_t count = ar.ReadCount(1);
        bytes = ar.ReadByteVector(count);
    }
}

} // namespace kv
