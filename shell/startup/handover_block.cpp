/*
 * Builds and reads handover blocks. BuildHandoverBlock checks each string and the running body
 * size, then writes the four length bytes low byte first, the code byte and the three
 * NUL-terminated strings. ParseHandoverBlock checks the length field against the cap and the bytes
 * at hand, then passes exactly that many bytes to ParseHandoverBody. ParseHandoverBody takes the
 * code byte and three strings with TakeString and refuses any bytes left over, so a block built
 * here parses back to an equal request.
 */
#include "handover_block.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>

namespace kv {

namespace {

// Writes the string and then its terminating NUL; BuildHandoverBlock has already refused strings
// that hold a NUL, so the reader stops at the right place.
void AppendString(std::vector<uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// Takes one NUL-terminated string from the front of `rest`; nothing when the NUL is missing.
std::optional<std::string> TakeString(std::span<const uint8_t>& rest) {
    const auto nul = std::find(rest.begin(), rest.end(), uint8_t{0});
    if (nul == rest.end()) {
        return std::nullopt;
    }
    const auto length = static_cast<size_t>(nul - rest.begin());
    std::string text(reinterpret_cast<const char*>(rest.data()), length);
    // Skips the string and its NUL, so the next call starts at the following string; for example,
    // "ab\0c\0" gives "ab" and leaves "c\0".
    rest = rest.subspan(length + 1);
    return text;
}

} // namespace

std::optional<std::vector<uint8_t>> BuildHandoverBlock(const HandoverRequest& request) {
    const std::array<const std::string*, 3> strings{&request.first, &request.second, &request.third};
    // Starts at 1 for the code byte, and each string adds its size plus its NUL; for example, "a",
    // "" and "bc" give 1 + 2 + 1 + 3 = 7. The cap is checked after each string, so the sum stays
    // bounded before the next addition.
    size_t body = 1;
    for (const std::string* text : strings) {
        if (text->find('\0') != std::string::npos) {
            return std::nullopt;
        }
        body += text->size() + 1;
        if (body > kHandoverBodyCap) {
            return std::nullopt;
        }
    }
    // The value is at most kHandoverBodyCap at this point, so the narrowing cast keeps every bit.
    const auto length = static_cast<uint32_t>(body);
    std::vector<uint8_t> out;
    out.reserve(kHandoverLengthSize + body);
    // Shifts of 0, 8, 16 and 24 write the length low byte first; a length of 7 becomes 07 00 00
    // 00.
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(length >> shift));
    }
    out.push_back(request.code);
    for (const std::string* text : strings) {
        AppendString(out, *text);
    }
    return out;
}

std::optional<HandoverRequest> ParseHandoverBlock(std::span<const uint8_t> bytes, HandoverFit fit) {
    if (bytes.size() < kHandoverLengthSize) {
        return std::nullopt;
    }
    const uint32_t length = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                            (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    const std::span<const uint8_t> after = bytes.subspan(kHandoverLengthSize);
    // Refuses a length that claims more bytes than were handed in, which is how a truncated block
    // shows up.
    if (length > kHandoverBodyCap || length > after.size()) {
        return std::nullopt;
    }
    if (fit == HandoverFit::kExact && length != after.size()) {
        return std::nullopt;
    }
    // Under kWithin, first(length) drops any bytes beyond the declared body, such as page padding.
    return ParseHandoverBody(after.first(length));
}

std::optional<HandoverRequest> ParseHandoverBody(std::span<const uint8_t> body) {
    if (body.size() < kHandoverBodyMin || body.size() > kHandoverBodyCap) {
        return std::nullopt;
    }
    HandoverRequest request;
    request.code = body[0];
    std::span<const uint8_t> rest = body.subspan(1);
    for (std::string* text : {&request.first, &request.second, &request.third}) {
        std::optional<std::string> taken = TakeString(rest);
        if (!taken) {
            return std::nullopt;
        }
        *text = std::move(*taken);
    }
    // Bytes after the third NUL mean the declared length and the strings disagree, so the body is
    // refused.
    if (!rest.empty()) {
        return std::nullopt;
    }
    return request;
}

} // namespace kv
