// The settings block of backup files: its bytes, reading it back, and what a restore takes over.

#include "shell/settings/settings.h"

#include "framework/archive.h"
#include "macros/macro_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv {
namespace {

using test::RecordBuilder;

// Settings with no value at its default, so that a field read from the wrong place shows.
Settings DistinctSettings() {
    // Each value differs from its default, the hotkeys use different keys and modifiers, and the
    // strings are short enough to be read back.
    Settings s;
    s.recordHotkey = Hotkey{0x52, kHotkeyControl | kHotkeyAlt};
    s.activationHotkey = Hotkey{0x4B, kHotkeyWin};
    s.referenceCardHotkey = Hotkey{0x3AFF, kHotkeyShift};
    s.noteFlags = 0x12345678;
    s.inPlaceHelp = 0;
    s.setupWizard = false;
    s.minimizeOnClose = 0;
    s.useExtKeyFlag = 0;
    s.greedyMode = 0;
    s.desktopInMenu = 0;
    s.shellExtensions = 0;
    s.lettersFirstInMenu = 1;
    s.windowWidth = 800;
    s.windowHeight = 600;
    s.keyListPath = "C:\\Keys\\media.txt";
    s.networkClient = 1;
    s.serverAddress = "macros.example";
    s.userName = "ada";
    s.serverPort = 4000;
    s.serverTimeout = 30;
    s.loginAtStartup = 1;
    s.rememberPassword = 1;
    // Filled so that a digest written into the block by mistake would show in place of the 16
    // zeros.
    s.passwordDigest.fill(0x5C);
    s.remoteOptionsStorage = 0;
    // Written as its 32-bit unsigned pattern through the cast in ExpectedBlock, and it must read
    // back as -1.
    s.subscribe = -1;
    s.liveUpdateInterval = 24;
    return s;
}

// The block as the file describes it, built byte by byte.
std::vector<uint8_t> ExpectedBlock(const Settings& s) {
    // The block's order: three hotkeys as word pairs; the flag dwords, with setupWizard as a
    // single byte among them; the key list path; the server fields; 16 zero bytes where the digest
    // would be; then remoteOptionsStorage, a zero dword, subscribe and the update interval.
    RecordBuilder b;
    b.Word(s.recordHotkey.key).Word(s.recordHotkey.modifiers);
    b.Word(s.activationHotkey.key).Word(s.activationHotkey.modifiers);
    b.Word(s.referenceCardHotkey.key).Word(s.referenceCardHotkey.modifiers);
    b.Dword(s.noteFlags).Dword(s.inPlaceHelp).Byte(s.setupWizard ? 1 : 0);
    b.Dword(s.minimizeOnClose).Dword(s.useExtKeyFlag).Dword(s.greedyMode).Dword(s.desktopInMenu);
    b.Dword(s.shellExtensions).Dword(s.lettersFirstInMenu).Dword(s.windowWidth).Dword(s.windowHeight);
    b.String(s.keyListPath);
    b.Dword(s.networkClient).String(s.serverAddress).String(s.userName);
    b.Dword(s.serverPort).Dword(s.serverTimeout).Dword(s.loginAtStartup).Dword(s.rememberPassword);
    for (int i = 0; i < 16; ++i) {
        b.Byte(0);
    }
    b.Dword(s.remoteOptionsStorage)
        .Dword(0)
        .Dword(static_cast<uint32_t>(s.subscribe))
        .Dword(s.liveUpdateInterval);
    return b.bytes;
}

// Writes into a fresh vector through CArchive and fails the calling test if the archive reports an
// error.
std::vector<uint8_t> Written(const Settings& s) {
    std::vector<uint8_t> bytes;
    CArchive ar(&bytes);
    WriteBackupSettings(ar, s);
    EXPECT_TRUE(ar.Ok());
    return bytes;
}

TEST(BackupSettingsBlock, WritesTheFieldsInFileOrderWithZerosForTheDigest) {
    const Settings s = DistinctSettings();
    EXPECT_EQ(Written(s), ExpectedBlock(s));
    // Default settings must follow the same layout.
    EXPECT_EQ(Written(Settings{}), ExpectedBlock(Settings{}));
}

TEST(BackupSettingsBlock, ReadsBackEveryFieldItCarries) {
    const Settings original = DistinctSettings();
    const std::vector<uint8_t> bytes = Written(original);

    // Every field starts at its default, so a field the reader skips or takes from the wrong place
    // fails its comparison. AtEnd then proves the whole block was consumed.
    Settings read; // defaults everywhere
    CArchive ar(bytes);
    ASSERT_TRUE(ReadBackupSettings(ar, read));
    EXPECT_TRUE(ar.AtEnd());

    Settings expected = original;
    expected.passwordDigest = PasswordDigest{}; // never carried
    EXPECT_EQ(read.recordHotkey, expected.recordHotkey);
    EXPECT_EQ(read.activationHotkey, expected.activationHotkey);
    EXPECT_EQ(read.referenceCardHotkey, expected.referenceCardHotkey);
    // DwordSettings pairs each dword field with a member pointer and a name, so every dword is
    // compared and named on failure.
    for (const DwordSetting& value : DwordSettings()) {
        EXPECT_EQ(read.*value.member, expected.*value.member) << value.name;
    }
    EXPECT_EQ(read.setupWizard, expected.setupWizard);
    EXPECT_EQ(read.keyListPath, expected.keyListPath);
    EXPECT_EQ(read.serverAddress, expected.serverAddress);
    EXPECT_EQ(read.userName, expected.userName);
    EXPECT_EQ(read.subscribe, -1);
    EXPECT_EQ(read.passwordDigest, PasswordDigest{});
}

TEST(BackupSettingsBlock, DigestBytesInAFileAreIgnored) {
    Settings s = DistinctSettings();
    std::vector<uint8_t> bytes = ExpectedBlock(s);
    // Put a digest where the file keeps its 16 zero bytes.
    const size_t digestAt = bytes.size() - 16 - 16;
    for (size_t i = 0; i < 16; ++i) {
        bytes[digestAt + i] = static_cast<uint8_t>(0xA0 + i);
    }
    Settings read;
    read.passwordDigest.fill(0x11);
    CArchive ar(bytes);
    ASSERT_TRUE(ReadBackupSettings(ar, read));
    PasswordDigest unchanged;
    unchanged.fill(0x11);
    EXPECT_EQ(read.passwordDigest, unchanged);
    // The field right after the digest is still read from its own place.
    EXPECT_EQ(read.remoteOptionsStorage, s.remoteOptionsStorage);
}

TEST(BackupSettingsBlock, TruncatedBlockFailsAtEveryLength) {
    const std::vector<uint8_t> bytes = Written(DistinctSettings());
    // Every prefix shorter than the whole block, from empty to one byte short, must fail.
    for (size_t length = 0; length < bytes.size(); ++length) {
        Settings read;
        CArchive ar(std::span<const uint8_t>(bytes.data(), length));
        EXPECT_FALSE(ReadBackupSettings(ar, read)) << "length " << length;
    }
}

// keyListPath at 256 and serverAddress at 300 characters are too long and leave the values that
// were there, while a 255-character userName is taken. The read still succeeds, so the bytes of
// the overlong strings are passed over.
TEST(BackupSettingsBlock, OverlongStringsKeepTheValuesThereWere) {
    Settings s = DistinctSettings();
    s.keyListPath = std::string(256, 'k');
    s.serverAddress = std::string(300, 'a');
    s.userName = std::string(255, 'u'); // the longest allowed
    const std::vector<uint8_t> bytes = Written(s);

    Settings read;
    read.keyListPath = "C:\\old.txt";
    read.serverAddress = "old.example";
    read.userName = "old";
    CArchive ar(bytes);
    ASSERT_TRUE(ReadBackupSettings(ar, read));
    EXPECT_EQ(read.keyListPath, "C:\\old.txt");
    EXPECT_EQ(read.serverAddress, "old.example");
    EXPECT_EQ(read.userName, std::string(255, 'u'));
    // The fields after them are read from the right place.
    EXPECT_EQ(read.serverPort, s.serverPort);
    EXPECT_EQ(read.liveUpdateInterval, s.liveUpdateInterval);
}

// Address, port and user name are always taken from the restored settings, and changed is set.
// current's own digest is kept only when both the address, compared with its case, and the port
// match.
TEST(BackupSettingsTakeOver, RemembersTheDigestOnlyWhileTheServerStaysTheSame) {
    struct Case {
        const char* what;
        std::string address;
        uint32_t port;
        bool digestKept;
    };
    const Case cases[] = {
        {"same server", "macros.example", 4000, true},
        {"other address", "evil.example", 4000, false},
        {"other port", "macros.example", 4001, false},
        {"address differing in case", "Macros.example", 4000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings current = DistinctSettings();
        Settings restored = DistinctSettings();
        restored.serverAddress = c.address;
        restored.serverPort = c.port;
        restored.passwordDigest = PasswordDigest{};
        restored.userName = "grace";
        TakeOverBackupSettings(current, restored);
        EXPECT_EQ(current.HasPasswordDigest(), c.digestKept);
        EXPECT_EQ(current.serverAddress, c.address);
        EXPECT_EQ(current.serverPort, c.port);
        EXPECT_EQ(current.userName, "grace");
        EXPECT_TRUE(current.changed);
    }
}

// Comparing the two written blocks checks every carried field at once. autostart and useGuids lie
// outside the block and stay as they were, and the restored digest is not taken over.
TEST(BackupSettingsTakeOver, TakesEveryCarriedValueAndLeavesTheRest) {
    Settings current;
    current.autostart = true;
    current.useGuids = true;
    const Settings restored = DistinctSettings();
    TakeOverBackupSettings(current, restored);
    // Through the block, so that a value the block carries but the take-over forgets shows.
    std::vector<uint8_t> expected = Written(restored);
    EXPECT_EQ(Written(current), expected);
    EXPECT_TRUE(current.autostart);
    EXPECT_TRUE(current.useGuids);
    EXPECT_FALSE(current.HasPasswordDigest());
}

} // namespace
} // namespace kv
