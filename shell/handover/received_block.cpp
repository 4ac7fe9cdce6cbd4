/*
 * Finds where the body ends inside a memory block that may be longer than the body, so that the
 * shared body parser sees only the code byte and the three strings.
 */
#include "received_block.h"

#include <algorithm>

namespace kv {

std::optional<HandoverRequest> ParseHandoverMemoryBlock(std::span<const uint8_t> block) {
    const std::span<const uint8_t> window = block.first(std::min<size_t>(block.size(), kHandoverBodyCap));
    if (window.empty()) {
        return std::nullopt;
    }
    // The search starts after the code byte at 0. For example, the bytes 07 'a' 0 0 'b' 0 give
    // ends of 3, 4 and 6, so the parser receives six bytes.
    size_t end = 1;
    for (int strings = 0; strings < 3; ++strings) {
        const auto nul =
            std::find(window.begin() + static_cast<std::ptrdiff_t>(end), window.end(), uint8_t{0});
        if (nul == window.end()) {
            return std::nullopt;
        }
        end = static_cast<size_t>(nul - window.begin()) + 1;
    }
    return ParseHandoverBody(window.first(end));
}

} // namespace kv
