// The registry key wrapper against the real registry: sizes and types of what it reads, deletion of
// whole subtrees and copies of them. Every test works under a key of its own and removes it.

#include "shell/settings/registry_win.h"

#include "settings_test_keys_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kv {
namespace {

// Tests RegistryKey against the live registry. Each test works under its own Scratch() key from
// ScratchKeyTest. The tests cover: whether Open and Create succeed, and Create's report of whether
// a key was new; how ReadDword, ReadString and ReadBinary accept or refuse values by type and
// size; how DeleteValue behaves on a missing value; and how SubkeyNames, CopyTreeTo and
// DeleteSubtree handle a whole tree. Values are also written with RegSetValueExA directly, and
// their stored type and size are checked with RegQueryValueExA. This shows what the wrapper writes
// and what it makes of bytes it did not write itself.
class RegistryKeyTest : public test::ScratchKeyTest {};

TEST_F(RegistryKeyTest, OpenFailsForMissingKeysAndCreateTellsWhetherItWasNew) {
    EXPECT_FALSE(RegistryKey::Open(HKEY_CURRENT_USER, Scratch() + "\\missing"));
    bool created = false;
    // The intermediate key "a" is created along the way. The out-flag reports whether the final
    // key already existed, so the same call a second time sets it to false.
    EXPECT_TRUE(RegistryKey::Create(HKEY_CURRENT_USER, Scratch() + "\\a\\b", KEY_READ, &created));
    EXPECT_TRUE(created);
    EXPECT_TRUE(RegistryKey::Create(HKEY_CURRENT_USER, Scratch() + "\\a\\b", KEY_READ, &created));
    EXPECT_FALSE(created);
    EXPECT_TRUE(RegistryKey::Open(HKEY_CURRENT_USER, Scratch() + "\\a\\b"));
}

TEST_F(RegistryKeyTest, DwordsAreReadFromValuesOfExactlyFourBytes) {
    RegistryKey key = RegistryKey::Create(HKEY_CURRENT_USER, Scratch());
    ASSERT_TRUE(key.WriteDword("dword", 0xCAFEF00D));
    const uint8_t four[4] = {1, 2, 3, 4};
    const uint8_t three[3] = {1, 2, 3};
    const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(key.WriteBinary("four", four));
    ASSERT_TRUE(key.WriteBinary("three", three));
    ASSERT_TRUE(key.WriteBinary("eight", eight));
    ASSERT_TRUE(key.WriteString("text", "abc")); // four bytes with its NUL

    EXPECT_EQ(key.ReadDword("dword"), 0xCAFEF00Du);
    // ReadDword accepts any value of exactly four bytes, whatever its type, and reads it
    // little-endian: bytes 1, 2, 3, 4 give 0x04030201.
    EXPECT_EQ(key.ReadDword("four"), 0x04030201u);
    // "abc" plus its NUL is the bytes 61 62 63 00, which read as the DWORD 0x00636261.
    EXPECT_EQ(key.ReadDword("text"), 0x00636261u);
    // Values of three or eight bytes are refused, not padded or cut to four.
    EXPECT_EQ(key.ReadDword("three"), std::nullopt);
    EXPECT_EQ(key.ReadDword("eight"), std::nullopt);
    EXPECT_EQ(key.ReadDword("missing"), std::nullopt);
    // The value as the system stores it.
    DWORD type = 0;
    DWORD size = 0;
    ASSERT_EQ(RegQueryValueExA(key.get(), "dword", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(size, 4u);
}

TEST_F(RegistryKeyTest, StringsAreReadWithAnExplicitLimitAndAlwaysTerminated) {
    RegistryKey key = RegistryKey::Create(HKEY_CURRENT_USER, Scratch());
    const std::string longest(255, 'x');
    ASSERT_TRUE(key.WriteString("longest", longest));
    ASSERT_TRUE(key.WriteString("too long", longest + "y"));
    ASSERT_TRUE(key.WriteString("empty", ""));
    // Stored without a terminating NUL, and with text after an inner NUL.
    const char unterminated[] = {'a', 'b', 'c'};
    ASSERT_EQ(
        RegSetValueExA(key.get(), "unterminated", 0, REG_SZ, reinterpret_cast<const BYTE*>(unterminated), 3),
        ERROR_SUCCESS);
    const char inner[] = {'a', 'b', '\0', 'c', 'd', '\0'};
    ASSERT_EQ(
        RegSetValueExA(key.get(), "inner", 0, REG_SZ, reinterpret_cast<const BYTE*>(inner), sizeof inner),
        ERROR_SUCCESS);
    const char expand[] = "%APPDATA%\\x";
    ASSERT_EQ(RegSetValueExA(key.get(), "expand", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(expand),
                             sizeof expand),
              ERROR_SUCCESS);
    ASSERT_TRUE(key.WriteBinary("binary", std::vector<uint8_t>{'a', 'b', 0}));
    ASSERT_TRUE(key.WriteDword("number", 7));

    EXPECT_EQ(key.ReadString("longest", 255), longest);
    // The limit counts characters without the NUL: 255 characters do not fit a limit of 254, and
    // the value is refused rather than truncated.
    EXPECT_EQ(key.ReadString("longest", 254), std::nullopt);
    EXPECT_EQ(key.ReadString("too long", 255), std::nullopt);
    EXPECT_EQ(key.ReadString("empty", 255), "");
    // A value stored without a NUL is read from its bytes: three characters fit a limit of 3 but
    // not of 2.
    EXPECT_EQ(key.ReadString("unterminated", 3), "abc");
    EXPECT_EQ(key.ReadString("unterminated", 2), std::nullopt);
    // Reading stops at the first NUL, so the "cd" after it is dropped.
    EXPECT_EQ(key.ReadString("inner", 255), "ab");
    // A REG_EXPAND_SZ value is returned as stored, with the variable left unexpanded.
    EXPECT_EQ(key.ReadString("expand", 255), "%APPDATA%\\x");
    // Wrongly typed values count as missing.
    EXPECT_EQ(key.ReadString("binary", 255), std::nullopt);
    EXPECT_EQ(key.ReadString("number", 255), std::nullopt);
    EXPECT_EQ(key.ReadString("missing", 255), std::nullopt);

    // Written as REG_SZ with the NUL counted.
    DWORD type = 0;
    DWORD size = 0;
    ASSERT_EQ(RegQueryValueExA(key.get(), "longest", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // 256 is the 255 characters plus the NUL that WriteString counts.
    EXPECT_EQ(size, 256u);
}

TEST_F(RegistryKeyTest, BinaryValuesAreReadUpToTheirLimit) {
    RegistryKey key = RegistryKey::Create(HKEY_CURRENT_USER, Scratch());
    std::vector<uint8_t> bytes(300);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // i * 7 wraps modulo 256, so for example i = 37 gives 259, which is stored as 3.
        bytes[i] = static_cast<uint8_t>(i * 7);
    }
    ASSERT_TRUE(key.WriteBinary("data", bytes));
    ASSERT_TRUE(key.WriteBinary("nothing", {}));
    EXPECT_EQ(key.ReadBinary("data", 300), bytes);
    // A 300-byte value under a limit of 299 is refused whole, not cut short.
    EXPECT_EQ(key.ReadBinary("data", 299), std::nullopt);
    // An empty binary value reads as an empty vector, which is kept apart from the nullopt of a
    // missing value; HasValue tells the two apart as well.
    EXPECT_EQ(key.ReadBinary("nothing", 16), std::vector<uint8_t>{});
    EXPECT_EQ(key.ReadBinary("missing", 16), std::nullopt);
    EXPECT_TRUE(key.HasValue("nothing"));
    EXPECT_FALSE(key.HasValue("missing"));
}

TEST_F(RegistryKeyTest, DeletingAValueThatIsNotThereSucceeds) {
    RegistryKey key = RegistryKey::Create(HKEY_CURRENT_USER, Scratch());
    ASSERT_TRUE(key.WriteDword("v", 1));
    EXPECT_TRUE(key.DeleteValue("v"));
    EXPECT_FALSE(key.HasValue("v"));
    // A second delete of the same, now missing, value still reports success.
    EXPECT_TRUE(key.DeleteValue("v"));
}

TEST_F(RegistryKeyTest, SubtreesAreDeletedWholeAndCopiedWhole) {
    {
        RegistryKey deep = RegistryKey::Create(HKEY_CURRENT_USER, Scratch() + "\\src\\one\\two\\three");
        ASSERT_TRUE(deep.WriteString("leaf", "deep"));
        RegistryKey src = RegistryKey::Create(HKEY_CURRENT_USER, Scratch() + "\\src");
        ASSERT_TRUE(src.WriteDword("d", 42));
        ASSERT_TRUE(src.WriteBinary("b", std::vector<uint8_t>{9, 8, 7}));
        ASSERT_TRUE(src.WriteRaw("multi", REG_MULTI_SZ, std::vector<uint8_t>{'x', 0, 'y', 0, 0}));
        // An empty name writes the key's default value, which the dump comparison below then
        // covers too.
        ASSERT_TRUE(src.WriteRaw("", REG_SZ, std::vector<uint8_t>{'d', 'e', 'f', 0})); // the default value
        ASSERT_TRUE(RegistryKey::Create(HKEY_CURRENT_USER, Scratch() + "\\src\\Sibling"));
    }
    const RegistryKey src = RegistryKey::Open(HKEY_CURRENT_USER, Scratch() + "\\src");
    std::vector<std::string> names = src.SubkeyNames();
    // SubkeyNames lists only immediate children ("one", not "two"), and the test does not rely on
    // their order, so it sorts them. "Sibling" sorts first because 'S' comes before 'o' in byte
    // order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Sibling", "one"}));

    const RegistryKey copy = RegistryKey::Create(HKEY_CURRENT_USER, Scratch() + "\\copy");
    ASSERT_TRUE(src.CopyTreeTo(copy));
    // DumpKey walks the whole tree, so this compares every subkey, value, type and byte of the
    // copy with the source.
    EXPECT_EQ(test::DumpKey(HKEY_CURRENT_USER, Scratch() + "\\copy"),
              test::DumpKey(HKEY_CURRENT_USER, Scratch() + "\\src"));
    EXPECT_EQ(
        RegistryKey::Open(HKEY_CURRENT_USER, Scratch() + "\\copy\\one\\two\\three").ReadString("leaf", 10),
        "deep");

    // Write access on the parent is needed because DeleteSubtree takes the name of a child key.
    RegistryKey scratch = RegistryKey::Open(HKEY_CURRENT_USER, Scratch(), KEY_READ | KEY_WRITE);
    EXPECT_TRUE(scratch.DeleteSubtree("src"));
    EXPECT_FALSE(RegistryKey::Open(HKEY_CURRENT_USER, Scratch() + "\\src"));
    // The copy survives the deletion of its source, so CopyTreeTo made an independent tree.
    EXPECT_TRUE(RegistryKey::Open(HKEY_CURRENT_USER, Scratch() + "\\copy\\one\\two\\three"));
    // Already gone.
    EXPECT_TRUE(scratch.DeleteSubtree("src"));
}

} // namespace
} // namespace kv
