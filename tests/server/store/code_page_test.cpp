// Passwords and names typed as UTF-8 become the clients' Windows-1252 bytes; their digest is MD5.

#include "server/admin/code_page.h"
#include "server/admin/log_text.h"
#include "server/admin/password_digest.h"

#include <gtest/gtest.h>

namespace kv::server {
namespace {

// Two lowercase hex digits per byte, high half first; a byte of 0xF0, for example, becomes "f0".
std::string Hex(const PasswordDigest& digest) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t byte : digest) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0xF]);
    }
    return text;
}

TEST(PasswordDigestTest, IsTheMd5OfTheCodePageBytes) {
    EXPECT_EQ(Hex(DigestOfPassword("password")), "5f933566e6a228758725650790720349");
    EXPECT_EQ(Hex(DigestOfPassword("")), "d47674ac2c7e54972b55dccb0338e717");
}

TEST(CodePageTest, ConvertsWhatWindows1252HasAndRefusesTheRest) {
    const struct {
        const char* name;
        std::string utf8;
        std::optional<std::string> bytes;
    } cases[] = {
        {"ASCII", "Secret 1!", "Secret 1!"},
        {"Latin-1 letters", "M\xC3\xBCller \xC3\x9F", "M\xFCller \xDF"},
        {"euro and quotes from 0x80-0x9F", "\xE2\x82\xAC\xE2\x80\x9Cq\xE2\x80\x9D", "\x80\x93q\x94"},
        {"Greek letter", "\xCE\xA9", std::nullopt},
        {"emoji", "\xF0\x9F\x98\x80", std::nullopt},
        {"C1 control with a 1252 byte", "\xC2\x81", std::nullopt},
        {"tab", "a\tb", std::nullopt},
        {"truncated sequence", "\xC3", std::nullopt},
        {"overlong slash", "\xC0\xAF", std::nullopt},
        {"surrogate", "\xED\xA0\x80", std::nullopt},
        {"lone continuation byte", "\x80", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // When the conversion fails, `error` must say why; when it succeeds, `error` stays empty,
        // as the next check requires.
        const std::optional<std::string> bytes = Utf8ToWindows1252(c.utf8, error);
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(error.empty(), bytes.has_value());
        if (bytes) {
            // Every accepted conversion must turn back into the exact UTF-8 it came from.
            EXPECT_EQ(Windows1252ToUtf8(*bytes), c.utf8);
        }
    }
    std::string error;
    // The refusal message names the first character the code page lacks in U+ notation, even when
    // it follows an accepted character.
    Utf8ToWindows1252("x\xCE\xA9", error);
    EXPECT_NE(error.find("U+03A9"), std::string::npos) << error;
}

TEST(LogTextTest, EscapesEverythingButPrintableAscii) {
    EXPECT_EQ(EscapeForLog("plain name"), "plain name");
    // The length is given so the trailing NUL stays part of the input. Backslashes are doubled,
    // and control or non-ASCII bytes become lowercase \x escapes.
    EXPECT_EQ(EscapeForLog(std::string("a\nb\x1b[31m\\\xFC\0", 11)), "a\\x0ab\\x1b[31m\\\\\\xfc\\x00");
}

} // namespace
} // namespace kv::server
