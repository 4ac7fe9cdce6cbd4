// The server's text as the user sees it, and the message of a failed command.

#include "netclient/session/server_status.h"
#include "netclient/session/session_constants.h"

#include <gtest/gtest.h>

namespace kvtest {
namespace {

// CR, LF, tab, 0x1B, 0x7F and NUL are dropped, while bytes above 0x7F and printf-like text are
// kept. The cut to 255 applies after removal: 100 newlines plus 260 letters give 255 letters.
TEST(ServerStatusText, ControlCharactersGoAndTheTextIsCutTo255) {
    struct Case {
        std::string server;
        std::string shown;
    };
    const Case cases[] = {
        {"Macro is busy", "Macro is busy"},
        {"line\r\nbreak\ttab\x1b[31mred\x7f", "linebreaktab[31mred"},
        {std::string("nul\0inside", 10), "nulinside"},
        {"%1 %s %n stays text", "%1 %s %n stays text"},
        {"\xe9t\xe9", "\xe9t\xe9"}, // code page letters are kept
        {std::string(300, 'x'), std::string(255, 'x')},
        {std::string(100, '\n') + std::string(260, 'y'), std::string(255, 'y')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kv::net::CleanServerText(c.server), c.shown);
    }
}

// A status never recorded, or one cleared, gives the no-reply message. Otherwise the server's
// cleaned text is used; when it cleans to nothing, as "\r\n" does, the code's table text is used.
// A code without table text, 499 here, then gives an empty insert.
TEST(ServerStatusText, ErrorMessageUsesTheServerTextThenTheTableText) {
    kv::net::LastStatus status;
    EXPECT_EQ(kv::net::MakeServerError(status).messageId, kv::net::IDS_NET_NO_REPLY);

    struct Case {
        uint16_t code;
        std::string text;
        std::string insert;
    };
    const Case cases[] = {
        {405, "held by bob", "held by bob"},
        {405, "", "Macro is locked by another user"},
        {407, "\r\n", "New macro would destructurize the database"},
        {499, "", ""},
        {499, "own words", "own words"},
    };
    for (const Case& c : cases) {
        status.Record(c.code, c.text);
        const kv::net::ServerErrorMessage message = kv::net::MakeServerError(status);
        EXPECT_EQ(message.messageId, kv::net::IDS_NET_SERVER_ERROR);
        EXPECT_EQ(message.insert, c.insert) << c.code;
    }
    status.Clear();
    EXPECT_EQ(kv::net::MakeServerError(status).messageId, kv::net::IDS_NET_NO_REPLY);
}

} // namespace
} // namespace kvtest
