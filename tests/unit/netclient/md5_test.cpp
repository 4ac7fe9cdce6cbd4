// MD5: the RFC 1321 test suite, pieces of every size giving the one-shot digest, and (natively) every
// length from 0 to 200 against md5sum.

#include "wire_test_support.h"

#include "netclient/wire/md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace kv::wire {
namespace {

using kvtest::Bytes;
using kvtest::Hex;

// Each row pairs a message with its expected digest as lowercase hex. That is the form Hex
// produces, so the comparison is a plain string match.
TEST(Md5, Rfc1321TestSuite) {
    const struct {
        std::string_view message;
        std::string_view digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Hex(Md5Of(c.message)), c.digest) << '"' << c.message << '"';
    }
}

// Byte i is (i × 31 + 7) mod 256, so byte 0 is 7, byte 1 is 38 and byte 9 is 286 − 256 = 30.
// Because 31 is odd, the first 256 bytes take every value once.
Bytes Pattern(size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 31 + 7);
    }
    return bytes;
}

TEST(Md5, AnySplitIntoPiecesGivesTheOneShotDigest) {
    const Bytes message = Pattern(300);
    const Md5Digest whole = Md5Of(message);
    // Split points run from 0 to 300 inclusive, so both an empty first piece and an empty second
    // piece are covered.
    for (size_t first = 0; first <= message.size(); ++first) {
        Md5 md5;
        md5.Update(std::span<const uint8_t>(message).first(first));
        md5.Update(std::span<const uint8_t>(message).subspan(first));
        // ASSERT ends the test at the first bad split, instead of reporting up to 301 failures.
        ASSERT_EQ(md5.Final(), whole) << "split at " << first;
    }
    // These piece sizes sit on either side of MD5's 64-byte block, so buffered partial blocks are
    // exercised.
    for (size_t piece : {1, 3, 63, 64, 65, 127}) {
        Md5 md5;
        for (size_t at = 0; at < message.size(); at += piece) {
            // The last piece is shorter when 300 is not a multiple of the piece size. With pieces
            // of 127 they are 127, 127 and 46.
            md5.Update(std::span<const uint8_t>(message).subspan(at, std::min(piece, message.size() - at)));
        }
        EXPECT_EQ(md5.Final(), whole) << "pieces of " << piece;
    }
}

// Final leaves the object ready for a new message. After "abc" it gives that digest, and a second
// Final with nothing fed gives the empty message's digest.
TEST(Md5, FinalStartsOverWithAnEmptyMessage) {
    Md5 md5;
    md5.Update(std::string_view("first message"));
    md5.Final();
    md5.Update(std::string_view("abc"));
    EXPECT_EQ(Hex(md5.Final()), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Hex(md5.Final()), "d41d8cd98f00b204e9800998ecf8427e");
}

#ifndef _WIN32
TEST(Md5, EveryLengthUpTo200MatchesMd5sum) {
    namespace fs = std::filesystem;
    // The process id keeps parallel runs apart, and remove_all clears anything left from an
    // earlier run.
    const fs::path dir = fs::temp_directory_path() / ("kv_md5_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::map<std::string, std::string> ours;
    for (size_t size = 0; size <= 200; ++size) {
        char name[16];
        // Zero-padded names such as len_007 keep the file names and the map keys the same across
        // both sides.
        std::snprintf(name, sizeof name, "len_%03zu", size);
        const Bytes bytes = Pattern(size);
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ours[name] = Hex(Md5Of(bytes));
    }
    const std::string output = kvtest::RunNative("cd '" + dir.string() + "' && md5sum len_*");
    fs::remove_all(dir);

    std::map<std::string, std::string> theirs;
    std::istringstream lines(output);
    std::string digest;
    std::string name;
    // Each line of md5sum output is a digest and then a file name, separated by whitespace, so two
    // stream extractions read one line.
    while (lines >> digest >> name) {
        theirs[name] = digest;
    }
    // Equal counts make sure md5sum reported all 201 files before the digests are compared one by
    // one.
    ASSERT_EQ(theirs.size(), ours.size());
    for (const auto& [file, expected] : theirs) {
        EXPECT_EQ(ours[file], expected) << file;
    }
}
#endif

} // namespace
} // namespace kv::wire
