#pragma once
// Errors of reading and writing archives, as values the caller can act on.

#include <cstdint>

namespace kv {

enum class ArchiveError : uint8_t {
    None = 0,
    Truncated,     // the data ended early, or a length or count claims more than is left
    UnknownClass,  // a class name that is not registered (or cannot be created)
    WrongClass,    // a class that is not the kind the reader asked for
    BadSchema,     // a stored schema that the class cannot read
    LimitExceeded, // more than kMaxArchiveObjects, or a length or count over 32 bits
    BadIndex,      // a class or object index that names nothing, or names the other kind of entry
    BackReference, // a reference to an earlier object where the caller refuses them, or to an unfinished one
    BadData,       // a field value that a class's Serialize rejects
    OutOfMemory,   // an allocation failed
    NestedTooDeep, // object records nested deeper than kMaxObjectDepth
};

// A short English name of the error for logs and test output (not shown to users).
const char* ArchiveErrorName(ArchiveError error) noexcept;

} // namespace kv
