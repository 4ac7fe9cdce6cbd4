/*
 * Escapes arbitrary bytes for logs and terminals. For example, byte 0x0A becomes "\x0a" with
 * lowercase hex digits, and a backslash is doubled so escapes can be told apart.
 */
#include "log_text.h"

namespace kv::server {

std::string EscapeForLog(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        if (ch == '\\') {
            out += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7F) {
            out.push_back(ch);
        } else {
            out += "\\x";
            out.push_back(digits[byte >> 4]);
            out.push_back(digits[byte & 0xF]);
        }
    }
    return out;
}

} // namespace kv::server
