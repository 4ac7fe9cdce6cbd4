/*
 * Converts text between UTF-8 and the single-byte Windows-1252 code page. Encoding decodes each
 * UTF-8 sequence to a code point, rejects malformed or surrogate sequences, then maps the point to
 * a byte through ByteOf. Decoding widens each byte, using the same 32-entry table for 0x80-0x9F,
 * and writes it with AppendUtf8. The first failure stops conversion and leaves its reason in
 * `error`.
 */
#include "code_page.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace kv::server {

namespace {

// Code points of the bytes 0x80-0x9F; 0 where Windows-1252 defines no character.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Points below 0x80 (except controls) and 0xA0-0xFF map to the byte of the same value; for
// example, U+00E9 becomes 0xE9. Otherwise the table is searched, and index i stands for byte 0x80
// + i.
std::optional<uint8_t> ByteOf(char32_t c) {
    if (c < 0x20 || c == 0x7F) {
        return std::nullopt; // control characters
    }
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return static_cast<uint8_t>(c);
    }
    for (size_t i = 0; i < kHighControls.size(); ++i) {
        // Zero entries are skipped, so no code point maps to a byte the code page leaves
        // undefined.
        if (kHighControls[i] != 0 && kHighControls[i] == c) {
            return static_cast<uint8_t>(0x80 + i);
        }
    }
    return std::nullopt;
}

std::string HexOf(char32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// Three bytes at most are enough here, because every input comes from one byte or from the table,
// all below 0x10000.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace

std::optional<std::string> Utf8ToWindows1252(std::string_view utf8, std::string& error) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<uint8_t>(utf8[i]);
        size_t length = 0;
        char32_t c = 0;
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            c = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            c = lead & 0x07;
        } else {
            error = "the text is not valid UTF-8";
            return std::nullopt;
        }
        if (i + length > utf8.size()) {
            error = "the text is not valid UTF-8";
            return std::nullopt;
        }
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<uint8_t>(utf8[i + k]);
            if ((next & 0xC0) != 0x80) {
                error = "the text is not valid UTF-8";
                return std::nullopt;
            }
            // For example, C3 A9: the lead gives 0x03, and (0x03 << 6) | 0x29 = 0xE9.
            c = (c << 6) | (next & 0x3F);
        }
        // Overlong three- and four-byte forms are caught here, after decoding.
        const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
        if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            error = "the text is not valid UTF-8";
            return std::nullopt;
        }
        const std::optional<uint8_t> byte = ByteOf(c);
        if (!byte) {
            error = c < 0x20 || c == 0x7F
                        ? "the text contains a control character"
                        : "the character " + HexOf(c) + " is not in the clients' code page (Windows-1252)";
            return std::nullopt;
        }
        out.push_back(static_cast<char>(*byte));
        i += length;
    }
    return out;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    for (const char ch : bytes) {
        const auto byte = static_cast<uint8_t>(ch);
        char32_t c = byte;
        if (byte >= 0x80 && byte < 0xA0) {
            // Undefined bytes in this range become U+FFFD; all other bytes keep their value as the
            // code point.
            c = kHighControls[byte - 0x80] != 0 ? kHighControls[byte - 0x80] : 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

} // namespace kv::server
