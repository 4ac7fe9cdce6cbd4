// Password digests: the login response and the ChangePassword body (natively against Python's
// hashlib), opening a ChangePassword body on the server side, and the digest comparison.

#include "wire_test_support.h"

#include "netclient/wire/change_password.h"
#include "netclient/wire/password_digest.h"

#include <gtest/gtest.h>

#include <string>

namespace kv::wire {
namespace {

using kvtest::BlockOf;
using kvtest::Bytes;
using kvtest::Hex;
using kvtest::HexOfText;

// A password with a byte above 0x7F, as a code-page text may hold.
const std::string kOldPassword = "Gr\xFCn-42 alt";
// A second password, also holding a byte above 0x7F, so the ChangePassword body mixes two digests
// of non-ASCII text.
const std::string kNewPassword = "neu & l\xE4nger als zuvor";

#ifndef _WIN32
// Runs a Python program through the shell as `python3 -c '<program>' <args>`. The program is
// quoted in single quotes, so it must not contain one itself. Every argument passed here is a hex
// string, so the shell sees no special characters. Tests that use it are built only where `_WIN32`
// is not defined.
std::string Python(const std::string& program, const std::string& args) {
    std::string output = kvtest::RunNative("python3 -c '" + program + "' " + args);
    // Strips the line ending that `print` adds, including a CR, so the output compares exactly
    // with the `Hex` string.
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
        output.pop_back();
    }
    return output;
}

// The login response is MD5 of (MD5 of the password bytes, then the challenge), as the Python
// program computes it. `HexOfText` passes the password's raw bytes, so the byte above 0x7F reaches
// hashlib unchanged.
TEST(WirePassword, LoginResponseMatchesHashlib) {
    const Challenge challenge = BlockOf(0xF8);
    const std::string ours = Hex(LoginResponse(PasswordDigest(kOldPassword), challenge));
    const std::string theirs =
        Python("import hashlib,sys; d=hashlib.md5(bytes.fromhex(sys.argv[1])).digest(); "
               "print(hashlib.md5(d+bytes.fromhex(sys.argv[2])).hexdigest())",
               HexOfText(kOldPassword) + " " + Hex(challenge));
    EXPECT_EQ(ours, theirs);
}

// The body is 32 bytes: old digest XOR new digest XOR challenge (16 bytes), followed by MD5 of
// (new digest, then challenge) as a check value.
TEST(WirePassword, ChangePasswordBodyMatchesHashlib) {
    const Challenge challenge = BlockOf(0x7A);
    const auto body =
        BuildChangePasswordBody(PasswordDigest(kOldPassword), PasswordDigest(kNewPassword), challenge);
    const std::string theirs = Python(
        "import hashlib,sys; h=lambda b: hashlib.md5(b).digest(); "
        "o=h(bytes.fromhex(sys.argv[1])); n=h(bytes.fromhex(sys.argv[2])); c=bytes.fromhex(sys.argv[3]); "
        "print((bytes(a^b^d for a,b,d in zip(o,n,c))+h(n+c)).hex())",
        HexOfText(kOldPassword) + " " + HexOfText(kNewPassword) + " " + Hex(challenge));
    EXPECT_EQ(Hex(body), theirs);
}
#endif

// Round trip: a server holding the old digest and the same challenge must unmask exactly the new
// digest.
TEST(WirePassword, ServerRecoversTheNewDigestFromChangePassword) {
    const Md5Digest oldDigest = PasswordDigest(kOldPassword);
    const Md5Digest newDigest = PasswordDigest(kNewPassword);
    const Challenge challenge = BlockOf(0x10);
    const auto body = BuildChangePasswordBody(oldDigest, newDigest, challenge);

    const std::optional<Md5Digest> opened = OpenChangePasswordBody(body, oldDigest, challenge);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(*opened, newDigest);
}

TEST(WirePassword, ChangePasswordRefusedWhenAnythingDiffers) {
    const Md5Digest oldDigest = PasswordDigest(kOldPassword);
    const Challenge challenge = BlockOf(0x10);
    const auto built = BuildChangePasswordBody(oldDigest, PasswordDigest(kNewPassword), challenge);
    const Bytes body(built.begin(), built.end());

    // Copies the body and flips the lowest bit of one byte. Index 3 lies in the masked half (bytes
    // 0–15), index 31 in the check half (the last of 32).
    auto flipped = [&](size_t at) {
        Bytes copy = body;
        copy[at] ^= 0x01;
        return copy;
    };
    Bytes longer = body;
    longer.push_back(0);
    // Each case changes one thing against a valid body. The wrong password differs from the real
    // one only in the case of its last letter, the challenge differs by one, and the lengths 31,
    // 33 and 0 bracket the required 32.
    const struct {
        const char* name;
        Bytes body;
        Md5Digest stored;
        Challenge challenge;
    } cases[] = {
        {"wrong old password", body, PasswordDigest("Gr\xFCn-42 alT"), challenge},
        {"another session's challenge", body, oldDigest, BlockOf(0x11)},
        {"masked digest altered", flipped(3), oldDigest, challenge},
        {"check digest altered", flipped(31), oldDigest, challenge},
        {"31 bytes", Bytes(body.begin(), body.end() - 1), oldDigest, challenge},
        {"33 bytes", longer, oldDigest, challenge},
        {"empty", Bytes{}, oldDigest, challenge},
    };
    // Every case must come back empty. The name is streamed into the failure message to show which
    // case broke.
    for (const auto& c : cases) {
        EXPECT_FALSE(OpenChangePasswordBody(c.body, c.stored, c.challenge).has_value()) << c.name;
    }
}

// Flipping the high bit of the first, a middle and the last of the 16 bytes must each make the
// digests unequal.
TEST(WirePassword, DigestsEqualComparesEveryByte) {
    const Md5Digest digest = PasswordDigest(kOldPassword);
    EXPECT_TRUE(DigestsEqual(digest, digest));
    for (size_t at : {0, 7, 15}) {
        Md5Digest other = digest;
        other[at] ^= 0x80;
        EXPECT_FALSE(DigestsEqual(digest, other)) << "byte " << at;
    }
}

} // namespace
} // namespace kv::wire
