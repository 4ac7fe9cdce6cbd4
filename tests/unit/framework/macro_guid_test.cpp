// Macro identifiers: stored form, generation seam, and the map keyed by them.

#include "byte_builder.h"

#include "framework/archive.h"
#include "framework/byte_array.h"
#include "framework/macro_guid.h"

#include <gtest/gtest.h>

#include <set>

namespace kv {
namespace {

using kvtest::ByteBuilder;
using Bytes = std::vector<uint8_t>;

// Words go in order, so words[0] is the first dword stored.
MacroGuid Guid(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    MacroGuid g;
    g.words = {a, b, c, d};
    return g;
}

// Each word is written as a little-endian dword, first word first, so 0x11223344 becomes 44 33 22
// 11. Reading those bytes back must give an equal guid and leave the archive in good state.
TEST(MacroGuid, StoredAsFourLittleEndianWords) {
    MacroGuid guid = Guid(0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00);
    Bytes out;
    CArchive writer(&out);
    guid.Serialize(writer);
    const Bytes expected =
        ByteBuilder().Dword(0x11223344).Dword(0x55667788).Dword(0x99AABBCC).Dword(0xDDEEFF00).bytes;
    EXPECT_EQ(out, expected);

    CArchive reader(out);
    MacroGuid read;
    read.Serialize(reader);
    EXPECT_TRUE(reader.Ok());
    EXPECT_EQ(read, guid);
}

// Only 14 of 16 bytes are given. The read fails as truncated and resets the guid to none, keeping
// neither its old 9s nor the three words that did arrive.
TEST(MacroGuid, TruncatedReadGivesNone) {
    const Bytes bytes = ByteBuilder().Dword(1).Dword(2).Dword(3).Word(4).bytes;
    CArchive ar(bytes);
    MacroGuid read = Guid(9, 9, 9, 9);
    read.Serialize(ar);
    EXPECT_EQ(ar.Error(), ArchiveError::Truncated);
    EXPECT_TRUE(read.IsNone());
}

// FromBytes reads the first field as one little-endian dword. It then reads the two 16-bit fields
// as one dword with the first in the low half, giving 0xDEF09ABC. The last eight bytes become two
// little-endian dwords. ToBytes gives the same 16 bytes back.
TEST(MacroGuid, WindowsGuidLayout) {
    // {12345678-9ABC-DEF0-0102-030405060708} as it lies in memory.
    const std::array<uint8_t, 16> memory = {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE,
                                            0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    const MacroGuid guid = MacroGuid::FromBytes(memory);
    EXPECT_EQ(guid, Guid(0x12345678, 0xDEF09ABC, 0x04030201, 0x08070605));
    EXPECT_EQ(guid.ToBytes(), memory);
}

// None means all four words are zero, so a 1 in any single word breaks it. Equality compares every
// word, as a second change in the next word shows.
TEST(MacroGuid, NoneAndEquality) {
    EXPECT_TRUE(MacroGuid{}.IsNone());
    for (int w = 0; w < 4; ++w) {
        MacroGuid g;
        g.words[static_cast<size_t>(w)] = 1;
        EXPECT_FALSE(g.IsNone()) << w;
        EXPECT_NE(g, MacroGuid{}) << w;
        MacroGuid h = g;
        EXPECT_EQ(g, h);
        h.words[static_cast<size_t>((w + 1) % 4)] = 1;
        EXPECT_NE(g, h) << w;
    }
}

// Odd-numbered calls answer none, and even ones a guid whose last word is the call number; the
// static keeps the count between calls.
MacroGuid ScriptedGenerator() {
    static int calls = 0;
    return ++calls % 2 == 1 ? MacroGuid{} : Guid(0xA, 0xB, 0xC, static_cast<uint32_t>(calls));
}

// The previous generator is restored before the checks, so a failing expectation still leaves it
// installed.
TEST(MacroGuid, GenerationGoesThroughTheInstalledGenerator) {
    MacroGuidGenerator previous = SetMacroGuidGenerator(&ScriptedGenerator);
    const MacroGuid first = NewMacroGuid();
    const MacroGuid second = NewMacroGuid();
    SetMacroGuidGenerator(previous);
    // The generator answers none on every other call: those answers are never handed out.
    EXPECT_EQ(first, Guid(0xA, 0xB, 0xC, 2));
    EXPECT_EQ(second, Guid(0xA, 0xB, 0xC, 4));
}

// nullptr selects the platform generator, and 1000 calls must give no none and 1000 distinct word
// sets.
TEST(MacroGuid, PlatformGeneratorGivesDistinctValues) {
    MacroGuidGenerator previous = SetMacroGuidGenerator(nullptr);
    std::set<std::array<uint32_t, 4>> seen;
    for (int i = 0; i < 1000; ++i) {
        const MacroGuid guid = NewMacroGuid();
        EXPECT_FALSE(guid.IsNone());
        seen.insert(guid.words);
    }
    SetMacroGuidGenerator(previous);
    EXPECT_EQ(seen.size(), 1000u);
}

// The hash is the exclusive-or of the four words shifted right four bits: 0x10^0x20^0x40^0x80 =
// 0xF0 gives 0xF, and equal words cancel to 0. The bucket is the hash modulo the bucket count, so
// 0x1230 hashes to 0x123 = 291, and 291 % 17 = 2.
TEST(MacroGuidMap, HashRule) {
    EXPECT_EQ(HashMacroGuid(Guid(0x10, 0x20, 0x40, 0x80)), 0xFu);
    EXPECT_EQ(HashMacroGuid(Guid(0xFFFFFFFF, 0, 0, 0)), 0x0FFFFFFFu);
    EXPECT_EQ(HashMacroGuid(Guid(0x12345678, 0x12345678, 0, 0)), 0u);
    MacroGuidMap<int> map(17);
    EXPECT_EQ(map.BucketOf(Guid(0x1230, 0, 0, 0)), 0x123u % 17);
}

// Set on an existing key replaces the value without raising Size. Erase returns false once the key
// is gone, and Clear empties the map.
TEST(MacroGuidMap, InsertFindEraseAndReplace) {
    MacroGuidMap<int> map;
    const MacroGuid a = Guid(1, 2, 3, 4), b = Guid(5, 6, 7, 8), none;
    EXPECT_EQ(map.Find(a), nullptr);
    map.Set(a, 10);
    map.Set(b, 20);
    map.Set(none, 30); // the none key is an ordinary key for the map
    ASSERT_NE(map.Find(a), nullptr);
    EXPECT_EQ(*map.Find(a), 10);
    EXPECT_EQ(*map.Find(b), 20);
    EXPECT_EQ(*map.Find(none), 30);
    EXPECT_EQ(map.Size(), 3u);

    map.Set(a, 11);
    EXPECT_EQ(*map.Find(a), 11);
    EXPECT_EQ(map.Size(), 3u);

    EXPECT_TRUE(map.Erase(a));
    EXPECT_FALSE(map.Erase(a));
    EXPECT_FALSE(map.Contains(a));
    EXPECT_TRUE(map.Contains(b));
    EXPECT_EQ(map.Size(), 2u);
    map.Clear();
    EXPECT_TRUE(map.Empty());
    EXPECT_FALSE(map.Contains(b));
}

// All six keys hash to 0x10 (for instance 0x155 ^ 0x055 = 0x100), so lookups must compare whole
// keys. Erasing one of them must leave the others reachable.
TEST(MacroGuidMap, KeysWithTheSameHashStayApart) {
    // Equal exclusive-or of the words, and differences only in the four bits the shift drops.
    const MacroGuid keys[] = {Guid(0x100, 0, 0, 0), Guid(0, 0x100, 0, 0), Guid(0, 0, 0x100, 0),
                              Guid(0x101, 0, 0, 0), Guid(0x10F, 0, 0, 0), Guid(0x155, 0x055, 0, 0)};
    MacroGuidMap<const char*> map(5);
    const char* names[] = {"k0", "k1", "k2", "k3", "k4", "k5"};
    for (size_t i = 0; i < std::size(keys); ++i) {
        ASSERT_EQ(HashMacroGuid(keys[i]), HashMacroGuid(keys[0])) << i;
        map.Set(keys[i], names[i]);
    }
    for (size_t i = 0; i < std::size(keys); ++i) {
        ASSERT_NE(map.Find(keys[i]), nullptr) << i;
        EXPECT_STREQ(*map.Find(keys[i]), names[i]) << i;
    }
    EXPECT_TRUE(map.Erase(keys[1]));
    EXPECT_EQ(map.Find(keys[1]), nullptr);
    for (size_t i = 0; i < std::size(keys); ++i) {
        if (i != 1) {
            ASSERT_NE(map.Find(keys[i]), nullptr) << i;
            EXPECT_STREQ(*map.Find(keys[i]), names[i]) << i;
        }
    }
}

// Starting from 3 buckets, 2000 inserts must grow the map without losing entries. ForEach must
// reach every value, shown by 2000 distinct first words.
TEST(MacroGuidMap, GrowsAndKeepsEveryEntry) {
    MacroGuidMap<MacroGuid> map(3);
    for (uint32_t i = 0; i < 2000; ++i) {
        map.Set(Guid(i * 2654435761u, i, ~i, i << 7), Guid(i, 0, 0, 1));
    }
    EXPECT_EQ(map.Size(), 2000u);
    EXPECT_GT(map.BucketCount(), 3u);
    for (uint32_t i = 0; i < 2000; ++i) {
        const MacroGuid* value = map.Find(Guid(i * 2654435761u, i, ~i, i << 7));
        ASSERT_NE(value, nullptr) << i;
        EXPECT_EQ(*value, Guid(i, 0, 0, 1));
    }
    std::set<uint32_t> visited;
    map.ForEach([&](const MacroGuid&, const MacroGuid& value) { visited.insert(value.words[0]); });
    EXPECT_EQ(visited.size(), 2000u);
}

// A count below 0xFFFF is one little-endian word, so 3 becomes 03 00 ahead of the bytes.
TEST(ByteArray, StoredAsCountThenBytes) {
    CBArray array;
    array.bytes = {0xDE, 0xAD, 0xBE};
    Bytes out;
    CArchive writer(&out);
    array.Serialize(writer);
    EXPECT_EQ(out, (Bytes{0x03, 0x00, 0xDE, 0xAD, 0xBE}));

    CArchive reader(out);
    CBArray read;
    read.Serialize(reader);
    EXPECT_TRUE(reader.Ok());
    EXPECT_EQ(read, array);
}

// 0x10000 needs the escape word FF FF followed by the dword 0x00010000, making 6 header bytes.
TEST(ByteArray, LongArrayUsesTheDwordCount) {
    CBArray array;
    array.bytes.assign(0x10000, 0x5A);
    Bytes out;
    CArchive writer(&out);
    array.Serialize(writer);
    ASSERT_EQ(out.size(), 6u + 0x10000);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 6), (Bytes{0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}));
    CArchive reader(out);
    CBArray read;
    read.Serialize(reader);
    EXPECT_EQ(read, array);
}

// A count of 0xFFFFFFFF with only 3 bytes behind it fails as truncated and leaves the array empty
// rather than partly filled.
TEST(ByteArray, CountBeyondTheDataIsTruncated) {
    const Bytes bytes = ByteBuilder().Count(0xFFFFFFFF).Raw("abc").bytes;
    CArchive ar(bytes);
    CBArray read;
    read.Serialize(ar);
    EXPECT_EQ(ar.Error(), ArchiveError::Truncated);
    EXPECT_TRUE(read.bytes.empty());
}

} // namespace
} // namespace kv
