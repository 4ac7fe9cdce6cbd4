/*
 * Formats the id as upper-case hex in the braced 8-4-4-4-12 layout, taking the first three groups
 * from words and the last eight bytes from ToBytes.
 */
#include "guid_text.h"

#include <cstdio>

namespace kv::server {

std::string GuidText(const MacroGuid& id) {
    const uint32_t data1 = id.words[0];
    // With words[1] = 0x12345678, data2 is 5678 and data3 is 1234. The text is 38 characters plus
    // NUL, within the 40-byte buffer.
    const uint32_t data2 = id.words[1] & 0xFFFF;
    const uint32_t data3 = id.words[1] >> 16;
    const std::array<uint8_t, 16> bytes = id.ToBytes();
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", data1, data2,
                  data3, bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14],
                  bytes[15]);
    return text;
}

} // namespace kv::server
