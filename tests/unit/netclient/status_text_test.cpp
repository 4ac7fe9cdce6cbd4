// Status codes: success by hundreds, and the texts shown when the server sends none.

#include "netclient/wire/status_text.h"

#include <gtest/gtest.h>

#include <set>

namespace kv::wire {
namespace {

TEST(WireStatus, SuccessIsTwoHundreds) {
    for (uint16_t code : {200, 201, 250, 299}) {
        EXPECT_TRUE(IsSuccess(code)) << code;
    }
    for (uint16_t code : {0, 2, 20, 199, 300, 402, 2000, 65535}) {
        EXPECT_FALSE(IsSuccess(code)) << code;
    }
}

TEST(WireStatus, EveryKnownCodeHasItsOwnText) {
    const uint16_t known[] = {200, 400, 401, 402, 403, 404, 405, 406, 407, 408, 409, 410, 411, 412, 500};
    std::set<std::string_view> texts;
    for (uint16_t code : known) {
        const std::optional<std::string_view> text = StatusText(code);
        ASSERT_TRUE(text.has_value()) << code;
        EXPECT_FALSE(text->empty()) << code;
        texts.insert(*text);
    }
    EXPECT_EQ(texts.size(), std::size(known));
    // Texts users of every server version see, spelling included.
    EXPECT_EQ(StatusText(403), "Too many simulanteous logins for this user");
    EXPECT_EQ(StatusText(412), "Invalid client version");
    EXPECT_EQ(StatusText(200), "Ok");
}

TEST(WireStatus, OtherCodesHaveNoText) {
    for (uint16_t code : {0, 100, 199, 201, 299, 399, 413, 499, 501, 65535}) {
        EXPECT_FALSE(StatusText(code).has_value()) << code;
    }
}

} // namespace
} // namespace kv::wire
