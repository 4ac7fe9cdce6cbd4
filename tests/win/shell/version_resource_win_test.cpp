// Reading the fixed file version from a version resource's bytes, and the rule by which the program
// accepts its language library. Inputs are built here, byte by byte, not by the resource compiler.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/version_resource.h"

namespace {

// Lays out a little-endian version block: three header words, the key as 16-bit characters with a
// terminator, padding, then a 52-byte fixed part. The header and key take 6 + 30 + 2 = 38 bytes,
// padded to 40, so the whole block is 92 bytes.
class VersionBlock {
public:
    // A VS_VERSION_INFO block with a fixed part holding `ms` and `ls` as the file version.
    VersionBlock(uint32_t ms, uint32_t ls) {
        Word(0); // length, patched below
        // 52 is the value length, the size in bytes of the thirteen dwords written from
        // fixedOffset on.
        Word(52);
        Word(0);
        for (char c : std::string("VS_VERSION_INFO")) {
            Word(static_cast<uint8_t>(c));
        }
        Word(0);
        // Pads the header from 38 to 40 bytes so the fixed part starts on a 4-byte boundary.
        while (bytes.size() % 4 != 0) {
            bytes.push_back(0);
        }
        fixedOffset = bytes.size();
        // The fixed part holds the signature, the structure version, the two file-version dwords,
        // and nine zero dwords.
        Dword(0xFEEF04BD);
        Dword(0x00010000);
        Dword(ms);
        Dword(ls);
        for (int i = 0; i < 9; ++i) {
            Dword(0);
        }
        SetLength(bytes.size());
    }
    // Only the low 16 bits are stored, so lengths above 65535 wrap.
    void SetLength(size_t length) {
        bytes[0] = static_cast<uint8_t>(length & 0xFF);
        bytes[1] = static_cast<uint8_t>(length >> 8);
    }
    std::optional<kv::FileVersion> Parse() const {
        return kv::ParseVersionResource(bytes.data(), bytes.size());
    }

    std::vector<uint8_t> bytes;
    size_t fixedOffset = 0;

private:
    void Word(uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    void Dword(uint32_t v) {
        Word(static_cast<uint16_t>(v));
        Word(static_cast<uint16_t>(v >> 16));
    }
};

TEST(VersionResourceTest, ReadsTheFileVersionOfTheFixedPart) {
    const VersionBlock block(0x00040002, 0x00011245);
    EXPECT_EQ(block.fixedOffset, 40u);
    const std::optional<kv::FileVersion> version = block.Parse();
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->ms, 0x00040002u);
    EXPECT_EQ(version->ls, 0x00011245u);
}

// Each case spoils one field of an otherwise valid block. fixedOffset + 20 still keeps both
// version dwords, so the parser must be demanding the whole fixed part. Setting bytes[2] to 20
// makes the value length smaller than 52. bytes[6] is the key's first character.
TEST(VersionResourceTest, RefusesMalformedBlocks) {
    struct Case {
        const char* what;
        std::function<void(VersionBlock&)> spoil;
    };
    const Case cases[] = {
        {"truncated fixed part", [](VersionBlock& b) { b.bytes.resize(b.fixedOffset + 20); }},
        {"only the header", [](VersionBlock& b) { b.bytes.resize(6); }},
        {"length beyond the data", [](VersionBlock& b) { b.SetLength(b.bytes.size() + 4); }},
        {"length too short for the fixed part", [](VersionBlock& b) { b.SetLength(b.fixedOffset + 8); }},
        {"value length too small", [](VersionBlock& b) { b.bytes[2] = 20; }},
        {"another key", [](VersionBlock& b) { b.bytes[6] = 'W'; }},
        {"wrong signature", [](VersionBlock& b) { b.bytes[b.fixedOffset] ^= 0xFF; }},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh block, so the spoils never pile up.
        VersionBlock block(0x00040002, 7);
        c.spoil(block);
        EXPECT_FALSE(block.Parse().has_value()) << c.what;
    }
    EXPECT_FALSE(kv::ParseVersionResource(nullptr, 100).has_value());
}

// The high and low words of ms become major and minor, and all of ls is the build. A default
// ProgramVersion equals {1, 0, 0}.
TEST(ProgramVersionTest, SplitsTheFileVersionIntoMajorMinorAndBuild) {
    const kv::ProgramVersion version = kv::ProgramVersion::FromFileVersion({0x00040002, 0x00011245});
    EXPECT_EQ(version.major, 4);
    EXPECT_EQ(version.minor, 2);
    EXPECT_EQ(version.build, 0x00011245u);
    EXPECT_EQ(version.ToFileVersion(), (kv::FileVersion{0x00040002, 0x00011245}));
    const kv::ProgramVersion unreadable;
    EXPECT_EQ(unreadable, (kv::ProgramVersion{1, 0, 0}));
}

// A library is accepted only when both dwords match the program's version exactly. Swapped halves
// are refused, and so is a missing resource.
TEST(LanguageLibraryVersionRuleTest, AcceptsOnlyTheProgramsOwnVersion) {
    const kv::ProgramVersion program{4, 2, 0x00011245};
    struct Case {
        const char* what;
        std::optional<kv::FileVersion> library;
        bool accepted;
    };
    const Case cases[] = {
        {"same version", kv::FileVersion{0x00040002, 0x00011245}, true},
        {"other minor", kv::FileVersion{0x00040003, 0x00011245}, false},
        {"other major", kv::FileVersion{0x00050002, 0x00011245}, false},
        {"other build, low word", kv::FileVersion{0x00040002, 0x00011246}, false},
        {"other build, high word", kv::FileVersion{0x00040002, 0x00021245}, false},
        {"halves exchanged", kv::FileVersion{0x00011245, 0x00040002}, false},
        {"no version resource", std::nullopt, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kv::IsAcceptedLibraryVersion(program, c.library), c.accepted) << c.what;
    }
}

} // namespace
