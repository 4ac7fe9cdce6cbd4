// The Login body: layout, names of any single-byte text, and the parser's refusals.

#include "wire_test_support.h"

#include "netclient/wire/login_body.h"

#include <gtest/gtest.h>

namespace kv::wire {
namespace {

using kvtest::BlockOf;
using kvtest::Bytes;

TEST(WireLoginBody, LayoutIsNameNulResponsePort) {
    const LoginRequest request{"ab", BlockOf(0x10), 0xC351};
    const std::optional<Bytes> body = BuildLoginBody(request);
    ASSERT_TRUE(body.has_value());
    Bytes expected = {'a', 'b', 0};
    const auto response = BlockOf(0x10);
    expected.insert(expected.end(), response.begin(), response.end());
    expected.push_back(0x51);
    expected.push_back(0xC3);
    EXPECT_EQ(*body, expected);
}

TEST(WireLoginBody, RoundTrips) {
    const LoginRequest requests[] = {
        {"", BlockOf(0), 0},                           // an empty name still has its NUL
        {"J\xFCrgen M\xFCller", BlockOf(0xF8), 65535}, // code-page bytes above 0x7F
        {std::string(300, 'n'), Md5Digest{}, 21328},   // zeros in the response after the name's NUL
    };
    for (const LoginRequest& request : requests) {
        const std::optional<Bytes> body = BuildLoginBody(request);
        ASSERT_TRUE(body.has_value()) << request.userName;
        EXPECT_EQ(ParseLoginBody(*body), request) << request.userName;
    }
}

TEST(WireLoginBody, RefusesBadBodies) {
    const Bytes good = *BuildLoginBody({"user", BlockOf(1), 4000});
    auto without = [&](size_t count) {
        return Bytes(good.begin(), good.end() - static_cast<std::ptrdiff_t>(count));
    };
    Bytes longer = good;
    longer.push_back(0);
    Bytes noNul = good;
    noNul[4] = 'x'; // the name's NUL; response and port hold no zero byte
    const struct {
        const char* name;
        Bytes body;
    } cases[] = {
        {"empty", {}},
        {"name only, no NUL", {'u', 's', 'e', 'r'}},
        {"no NUL anywhere", noNul},
        {"tail of 17 bytes", without(1)},
        {"tail of 0 bytes", without(18)},
        {"tail of 19 bytes", longer},
        {"NUL inside the name",
         [] {
             Bytes body = {'a', 0, 'b', 0};
             body.insert(body.end(), 18, uint8_t{1});
             return body;
         }()},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(ParseLoginBody(c.body).has_value()) << c.name;
    }
}

TEST(WireLoginBody, BuildRefusesANameWithNul) {
    EXPECT_FALSE(BuildLoginBody({std::string("ab\0c", 4), BlockOf(1), 1}).has_value());
}

} // namespace
} // namespace kv::wire
