#pragma once
// A property check of the wire fuzzers: aborts, so that libFuzzer keeps the input.

#include <cstdlib>

namespace kvfuzz {

inline void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace kvfuzz
