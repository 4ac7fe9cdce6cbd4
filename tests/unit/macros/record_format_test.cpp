// Stored records of macros: exact bytes of the writer, every old schema, the marker probe, the switches,
// and the reader's defences against hostile data.

#include "macro_test_support.h"

#include "macros/macro_kinds.h"
#include "macros/macro_tree.h"
#include "macros/menu_macro.h"

#include "framework/archive.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>

namespace kv::test {
namespace {

// Reading and writing helpers shared by every record test, with RecordBuilder supplying the
// expected bytes by hand.
class RecordFormatTest : public MacroStateTest {
protected:
    // Reads one object that must derive from CMacro and may not be a back reference, then checks
    // the archive error against expect. On success it also requires that every byte was consumed,
    // so a reader that skips trailing fields fails here. It returns null when no object was made
    // or when the object is not a T.
    template <class T>
    std::unique_ptr<T> Read(const std::vector<uint8_t>& bytes, ArchiveError expect = ArchiveError::None) {
        CArchive ar(std::span<const uint8_t>(bytes.data(), bytes.size()));
        ObjectRead read = ar.ReadObject(&CMacro::classInfo, BackReference::Refuse);
        EXPECT_EQ(ar.Error(), expect) << ArchiveErrorName(ar.Error());
        if (expect == ArchiveError::None) {
            EXPECT_TRUE(ar.AtEnd()) << "left " << ar.Remaining() << " bytes";
        }
        // The archive gives up ownership here; an object of the wrong class is deleted below, so
        // the test sees an empty pointer instead of a leak.
        CObject* object = read.created.release();
        T* typed = DynamicDowncast<T>(object);
        if (typed == nullptr) {
            delete object;
        }
        return std::unique_ptr<T>(typed);
    }

    // Writes a single object through WriteObject, which starts with the new-class header, so the
    // result can be compared byte for byte with a RecordBuilder record.
    static std::vector<uint8_t> Write(CMacro& macro) {
        std::vector<uint8_t> bytes;
        CArchive ar(&bytes);
        ar.WriteObject(&macro);
        EXPECT_TRUE(ar.Ok()) << ArchiveErrorName(ar.Error());
        return bytes;
    }
};

// Builds a paste macro with the given name, text and GUID; every other field keeps its default, so
// the expected bytes only have to spell out the fields a test changes.
std::unique_ptr<CPasteMacro> Text(std::string name, std::string text, uint32_t guid) {
    auto macro = std::make_unique<CPasteMacro>();
    macro->name = std::move(name);
    macro->text = std::move(text);
    macro->guid = GuidOf(guid);
    return macro;
}

// Pins the writer's exact output for a menu holding three paste children, then reads those bytes
// back. The second and third children change the filter and notify fields from their defaults,
// which must show up in the expected bytes.
TEST_F(RecordFormatTest, MenuWithThreeTextMacrosHasExactBytes) {
    CMenuMacro menu;
    menu.guid = GuidOf(0x10);
    menu.name = "Mail";
    // With modifiers Control and Alt, the expected record stores key 0x4D with the modifier value
    // 0x06.
    menu.key = 0x4D;
    menu.modifiers = kHotkeyControl | kHotkeyAlt;
    menu.AddChild(Text("Hello", "Hello there", 0x20));
    menu.AddChild(Text("Bye", "Bye", 0x30));
    menu.AddChild(Text("Sig", "Regards\r\nMe", 0x40));
    menu.children[2]->notify = 0;
    // kFilterOnlyListed appears in the expected record as filter mode 1, followed by the list.
    menu.children[1]->filterMode = kFilterOnlyListed;
    menu.children[1]->filterList = "Notepad;Word";

    RecordBuilder expected;
    // Each paste child is its common fields, its text, then a dword of 0 for the typing flag; the
    // menu ends with display mode, repeat count and the repeat-forever byte.
    expected.NewClass("CMenuMacro", 5)
        .Macro(RecordBuilder::MacroFields(GuidOf(0x10), "Mail", 5).Hotkey(0x4D, 0x06))
        .Dword(3)
        .NewClass("CPasteMacro", 2)
        .Macro(RecordBuilder::MacroFields(GuidOf(0x20), "Hello", 1))
        .String("Hello there")
        .Dword(0)
        .ClassIndex(3) // class CMenuMacro 1, the menu 2, class CPasteMacro 3, the first child 4
        .Macro(RecordBuilder::MacroFields(GuidOf(0x30), "Bye", 1).Filter(1, "Notepad;Word"))
        .String("Bye")
        .Dword(0)
        .ClassIndex(3)
        .Macro(RecordBuilder::MacroFields(GuidOf(0x40), "Sig", 1).Notify(0))
        .String("Regards\r\nMe")
        .Dword(0)
        .Dword(0) // a new menu's display mode 1 is written as 0
        .Dword(1)
        .Byte(0);
    // The check after this one shows that writing leaves the in-memory display mode unchanged,
    // even though the stored value is 0.
    EXPECT_EQ(Write(menu), expected.bytes);
    EXPECT_EQ(menu.displayMode, kDisplayPopup);

    // Reading must restore each child's parent pointer as well as the fields.
    auto read = Read<CMenuMacro>(expected.bytes);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->children.size(), 3u);
    EXPECT_EQ(read->children[1]->filterList, "Notepad;Word");
    EXPECT_EQ(read->children[2]->notify, 0);
    for (auto& child : read->children) {
        EXPECT_EQ(child->parent, read.get());
    }
    EXPECT_EQ(static_cast<CPasteMacro&>(*read->children[2]).text, "Regards\r\nMe");
}

// A 300-character name is too long for the one-byte length prefix, so the writer switches to the
// word form.
TEST_F(RecordFormatTest, LongNameTakesTheWordLengthForm) {
    CMacro macro;
    macro.name = std::string(300, 'n');
    const std::vector<uint8_t> bytes = Write(macro);
    // New-class header (2 + 2 + 2 + 6), the GUID, then the name's prefix.
    const size_t at = 12 + 16;
    ASSERT_GT(bytes.size(), at + 3);
    // 300 is 0x012C: the 0xFF byte announces the word form, then the low byte 0x2C and the high
    // byte 0x01 follow.
    EXPECT_EQ(bytes[at], 0xFF);
    EXPECT_EQ(bytes[at + 1], 0x2C);
    EXPECT_EQ(bytes[at + 2], 0x01);
    auto read = Read<CMacro>(bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, macro.name);
}

// WriteSingleMacro stores only the menu's own record: no child count and no children, but the
// display fields stay.
TEST_F(RecordFormatTest, SingleRecordModeLeavesOutTheChildren) {
    CMenuMacro menu;
    menu.guid = GuidOf(0x10);
    menu.name = "Folder";
    menu.displayMode = kDisplaySequence;
    menu.repeatCount = 3;
    menu.AddChild(Text("a", "b", 0x20));
    std::vector<uint8_t> bytes;
    CArchive ar(&bytes);
    WriteSingleMacro(ar, menu);
    ASSERT_TRUE(ar.Ok());

    RecordBuilder expected;
    // Display mode kDisplaySequence is stored as 2 and the repeat count as 3; unlike a full menu
    // record, no child count comes before them.
    expected.NewClass("CMenuMacro", 5)
        .Macro(RecordBuilder::MacroFields(GuidOf(0x10), "Folder", 5))
        .Dword(2)
        .Dword(3)
        .Byte(0);
    EXPECT_EQ(bytes, expected.bytes);
    // The single-record mode flag is not left set once the write returns.
    EXPECT_FALSE(MacroState().singleRecordMode);

    CArchive in(std::span<const uint8_t>(bytes.data(), bytes.size()));
    // The matching reader must take the same shortened layout and stop exactly at the end of the
    // data.
    std::unique_ptr<CMacro> read = ReadSingleMacro(in);
    ASSERT_TRUE(read);
    auto* readMenu = DynamicDowncast<CMenuMacro>(read.get());
    ASSERT_NE(readMenu, nullptr);
    EXPECT_TRUE(readMenu->children.empty());
    EXPECT_EQ(readMenu->displayMode, kDisplaySequence);
    EXPECT_EQ(readMenu->repeatCount, 3u);
    EXPECT_TRUE(in.AtEnd());
}

// ---- Old schemas, encoded by hand.

struct OldRecordCase {
    // Shown by PrintTo as the test's name.
    const char* label;
    // Copied into MacroState().singleRecordMode before reading, because several old menu schemas
    // are laid out differently in that mode.
    bool singleRecord;
    // Writes the old record by hand into a fresh builder.
    std::function<void(RecordBuilder&)> encode;
    // Checks the fields of the macro that was read; the GUID is checked for every case by the test
    // itself.
    std::function<void(CMacro&)> check;
};

// The common fields every old-schema case uses: GUID 0x500, name "old", and the given kind.
RecordBuilder::MacroFields Fields(uint32_t kind) {
    return RecordBuilder::MacroFields(GuidOf(0x500), "old", kind);
}

// Lets GoogleTest print the label for a failing parameter instead of dumping the structure's
// bytes.
void PrintTo(const OldRecordCase& c, std::ostream* os) {
    *os << c.label;
}

class OldSchemaTest : public RecordFormatTest, public ::testing::WithParamInterface<OldRecordCase> {};

// Each case encodes one old record, reads it as a CMacro, and requires the whole record to be
// consumed with no error.
TEST_P(OldSchemaTest, ReadsAsTheOldSchemaSays) {
    const OldRecordCase& c = GetParam();
    MacroState().singleRecordMode = c.singleRecord;
    RecordBuilder record;
    c.encode(record);
    auto macro = Read<CMacro>(record.bytes);
    ASSERT_TRUE(macro);
    EXPECT_EQ(macro->guid, GuidOf(0x500));
    c.check(*macro);
}

const OldRecordCase kOldRecords[] = {
    {"play schema 1: speed 5 means 1/1, no mouse, one pass", false,
     [](RecordBuilder& r) {
         // Play schema 1: a word event count, five dwords per event, then a single speed dword.
         r.NewClass("CPlayMacro", 1)
             .Macro(Fields(2))
             .Word(1)
             .Dword(0x100)
             .Dword(0x1E41)
             .Dword(1)
             .Dword(7)
             .Dword(0);
         // A stored speed of 5 reads as the ratio 1/1.
         r.Dword(5);
     },
     [](CMacro& m) {
         auto& p = dynamic_cast<CPlayMacro&>(m);
         ASSERT_EQ(p.events.size(), 1u);
         EXPECT_EQ(p.events[0], (EventMsg{0x100, 0x1E41, 1, 7, 0}));
         EXPECT_EQ(p.speedNum, 1u);
         EXPECT_EQ(p.speedDen, 1u);
         EXPECT_EQ(p.withMouse, 0);
         EXPECT_EQ(p.mouseMode, 0u);
         EXPECT_EQ(p.repeatCount, 1u);
     }},
    {"play schema 1: speed 0 plays without delays", false,
     [](RecordBuilder& r) { r.NewClass("CPlayMacro", 1).Macro(Fields(2)).Word(0).Dword(0); },
     [](CMacro& m) {
         auto& p = dynamic_cast<CPlayMacro&>(m);
         EXPECT_EQ(p.speedNum, 0u);
         EXPECT_EQ(p.speedDen, 1u);
     }},
    {"play schema 2: one speed value, then the mouse flag", false,
     [](RecordBuilder& r) { r.NewClass("CPlayMacro", 2).Macro(Fields(2)).Word(0).Dword(9).Dword(1); },
     [](CMacro& m) {
         auto& p = dynamic_cast<CPlayMacro&>(m);
         EXPECT_EQ(p.speedNum, 1u);
         EXPECT_EQ(p.withMouse, 1);
         EXPECT_EQ(p.mouseMode, 0u);
         EXPECT_EQ(p.repeatCount, 1u);
     }},
    {"play schema 3: speed pair, mouse, mode; denominator 0 means 0/1", false,
     [](RecordBuilder& r) {
         // Stored numerator 4 with denominator 0 reads as 0/1, not as a division by zero.
         r.NewClass("CPlayMacro", 3).Macro(Fields(2)).Word(0).Dword(4).Dword(0).Dword(1).Dword(2);
     },
     [](CMacro& m) {
         auto& p = dynamic_cast<CPlayMacro&>(m);
         EXPECT_EQ(p.speedNum, 0u);
         EXPECT_EQ(p.speedDen, 1u);
         EXPECT_EQ(p.withMouse, 1);
         EXPECT_EQ(p.mouseMode, 2u);
         EXPECT_EQ(p.repeatCount, 1u);
     }},
    {"paste schema 1: no typing flag", false,
     [](RecordBuilder& r) { r.NewClass("CPasteMacro", 1).Macro(Fields(1)).String("text"); },
     [](CMacro& m) {
         auto& p = dynamic_cast<CPasteMacro&>(m);
         EXPECT_EQ(p.text, "text");
         EXPECT_EQ(p.typeKeys, 0u);
     }},
    {"replace schema 1: text, then the abbreviation", false,
     [](RecordBuilder& r) {
         // The text is stored before the abbreviation; swapping the read order would swap the two
         // fields.
         r.NewClass("CReplaceMacro", 1).Macro(Fields(8)).String("by the way").String("btw");
     },
     [](CMacro& m) {
         auto& p = dynamic_cast<CReplaceMacro&>(m);
         EXPECT_EQ(p.text, "by the way");
         EXPECT_EQ(p.abbreviation, "btw");
         EXPECT_EQ(p.typeKeys, 0u);
     }},
    {"execute schema 1: quoted program, directory derived", false,
     [](RecordBuilder& r) {
         // The start directory is taken from the quoted program path, with no trailing backslash.
         // The stored flag 0xFFFFFFFE reads as minimized 0 and activate-running 1.
         r.NewClass("CExecuteMacro", 1)
             .Macro(Fields(3))
             .String("\"C:\\Program Files\\Editor\\ed.exe\" -n notes.txt")
             .Dword(0xFFFFFFFE);
     },
     [](CMacro& m) {
         auto& p = dynamic_cast<CExecuteMacro&>(m);
         EXPECT_EQ(p.startDir, "C:\\Program Files\\Editor");
         EXPECT_EQ(p.minimized, 0u);
         EXPECT_EQ(p.activateRunning, 1u);
     }},
    {"execute schema 1: a drive-relative program gets no directory", false,
     [](RecordBuilder& r) { r.NewClass("CExecuteMacro", 1).Macro(Fields(3)).String("C:ed.exe").Dword(1); },
     [](CMacro& m) {
         auto& p = dynamic_cast<CExecuteMacro&>(m);
         EXPECT_EQ(p.startDir, "");
         EXPECT_EQ(p.minimized, 1u);
     }},
    {"execute schema 1: a program in the drive's root keeps the backslash", false,
     [](RecordBuilder& r) { r.NewClass("CExecuteMacro", 1).Macro(Fields(3)).String("C:\\ed.exe").Dword(0); },
     [](CMacro& m) { EXPECT_EQ(dynamic_cast<CExecuteMacro&>(m).startDir, "C:\\"); }},
    {"window schema 1: operation 8 has no rectangle", false,
     [](RecordBuilder& r) { r.NewClass("CWndManipulationMacro", 1).Macro(Fields(4)).Dword(8); },
     [](CMacro& m) {
         auto& p = dynamic_cast<CWndManipulationMacro&>(m);
         EXPECT_EQ(p.operation, 8u);
         EXPECT_EQ(p.left, 0);
         EXPECT_EQ(p.bottom, 0);
     }},
    {"window schema 1: operation 6 has its title", false,
     [](RecordBuilder& r) {
         // Operation 6 is followed by a title string.
         r.NewClass("CWndManipulationMacro", 1).Macro(Fields(4)).Dword(6).String("Notepad");
     },
     [](CMacro& m) { EXPECT_EQ(dynamic_cast<CWndManipulationMacro&>(m).titleText, "Notepad"); }},
    {"dial schema 1: no hang-up flag", false,
     [](RecordBuilder& r) { r.NewClass("CDialMacro", 1).Macro(Fields(9)).String("Office"); },
     [](CMacro& m) {
         auto& p = dynamic_cast<CDialMacro&>(m);
         EXPECT_EQ(p.connection, "Office");
         EXPECT_EQ(p.hangUp, 0);
     }},
    {"dial schema 2: any flag value reads as 1", false,
     [](RecordBuilder& r) { r.NewClass("CDialMacro", 2).Macro(Fields(9)).String("Office").Dword(7); },
     [](CMacro& m) { EXPECT_EQ(dynamic_cast<CDialMacro&>(m).hangUp, 1); }},
    {"menu schema 2: children, an ignored value, no display fields", false,
     [](RecordBuilder& r) {
         // One child follows the count, then a dword that the reader skips; the display fields
         // keep their defaults of popup, repeat 1 and not forever.
         r.NewClass("CMenuMacro", 2).Macro(Fields(5)).Dword(1);
         r.NewClass("CMacro", 1).Macro(Fields(0)).Dword(0x12345678);
     },
     [](CMacro& m) {
         auto& p = dynamic_cast<CMenuMacro&>(m);
         EXPECT_EQ(p.children.size(), 1u);
         EXPECT_EQ(p.displayMode, kDisplayPopup);
         EXPECT_EQ(p.repeatCount, 1u);
         EXPECT_EQ(p.repeatForever, 0);
     }},
    {"menu schema 2 in single-record mode: nothing after the common fields", true,
     [](RecordBuilder& r) { r.NewClass("CMenuMacro", 2).Macro(Fields(5)); },
     [](CMacro& m) {
         auto& p = dynamic_cast<CMenuMacro&>(m);
         EXPECT_TRUE(p.children.empty());
         EXPECT_EQ(p.displayMode, kDisplayPopup);
     }},
    {"menu schema 3: children and no display fields", false,
     [](RecordBuilder& r) { r.NewClass("CMenuMacro", 3).Macro(Fields(5)).Dword(0); },
     [](CMacro& m) { EXPECT_EQ(dynamic_cast<CMenuMacro&>(m).repeatCount, 1u); }},
    {"menu schema 3 in single-record mode", true,
     [](RecordBuilder& r) { r.NewClass("CMenuMacro", 3).Macro(Fields(5)); },
     [](CMacro& m) { EXPECT_EQ(dynamic_cast<CMenuMacro&>(m).displayMode, kDisplayPopup); }},
    {"menu schema 4: display fields after the children", false,
     [](RecordBuilder& r) {
         // Child count 0, then display mode 2, repeat count 4 and repeat-forever 1.
         r.NewClass("CMenuMacro", 4).Macro(Fields(5)).Dword(0).Dword(2).Dword(4).Byte(1);
     },
     [](CMacro& m) {
         auto& p = dynamic_cast<CMenuMacro&>(m);
         EXPECT_EQ(p.displayMode, kDisplaySequence);
         EXPECT_EQ(p.repeatCount, 4u);
         EXPECT_EQ(p.repeatForever, 1);
     }},
    {"menu schema 4 in single-record mode: no display fields", true,
     [](RecordBuilder& r) { r.NewClass("CMenuMacro", 4).Macro(Fields(5)); },
     [](CMacro& m) {
         auto& p = dynamic_cast<CMenuMacro&>(m);
         EXPECT_EQ(p.displayMode, kDisplayPopup);
         EXPECT_EQ(p.repeatCount, 1u);
     }},
    {"menu schema 5 in single-record mode: display fields", true,
     [](RecordBuilder& r) { r.NewClass("CMenuMacro", 5).Macro(Fields(5)).Dword(1).Dword(6).Byte(0); },
     [](CMacro& m) {
         auto& p = dynamic_cast<CMenuMacro&>(m);
         EXPECT_EQ(p.displayMode, kDisplayPopup); // 1 reads as 0
         EXPECT_EQ(p.repeatCount, 6u);
     }},
    {"record without the marker: the probe is the filter list, notify 1", false,
     [](RecordBuilder& r) {
         // Without the marker, the reader's probe takes the string it reads as the filter list,
         // and notify falls back to 1.
         auto f = Fields(1);
         f.withMarker = false;
         f.filterMode = 2;
         f.filterList = "Console";
         r.NewClass("CPasteMacro", 2).Macro(f).String("typed").Dword(1);
     },
     [](CMacro& m) {
         auto& p = dynamic_cast<CPasteMacro&>(m);
         EXPECT_EQ(p.filterList, "Console");
         EXPECT_EQ(p.filterMode, 2u);
         EXPECT_EQ(p.notify, 1);
         EXPECT_EQ(p.text, "typed");
         EXPECT_EQ(p.typeKeys, 1u);
     }},
    {"plain macro without the marker", false,
     [](RecordBuilder& r) {
         // A bare CMacro without the marker and without a filter string reads an empty list and
         // notify 1.
         auto f = Fields(0);
         f.withMarker = false;
         r.NewClass("CMacro", 1).Macro(f);
     },
     [](CMacro& m) {
         EXPECT_EQ(m.filterList, "");
         EXPECT_EQ(m.notify, 1);
     }},
    {"browse: a leading tab is the new-window flag", false,
     [](RecordBuilder& r) {
         // The leading tab is removed from the URL and turned into newWindow 1.
         r.NewClass("CBrowseMacro", 1).Macro(Fields(10)).String("\thttp://example.org/");
     },
     [](CMacro& m) {
         auto& p = dynamic_cast<CBrowseMacro&>(m);
         EXPECT_EQ(p.url, "http://example.org/");
         EXPECT_EQ(p.newWindow, 1u);
     }},
};

// Runs ReadsAsTheOldSchemaSays once for each entry of kOldRecords.
INSTANTIATE_TEST_SUITE_P(Records, OldSchemaTest, ::testing::ValuesIn(kOldRecords));

// The stored kind says menu, but the class is CPasteMacro; the reader takes the kind from the
// class.
TEST_F(RecordFormatTest, ReadingForcesTheKindOfTheClass) {
    RecordBuilder record;
    record.NewClass("CPasteMacro", 2).Macro(Fields(kKindMenu)).String("t").Dword(0);
    auto macro = Read<CMacro>(record.bytes);
    ASSERT_TRUE(macro);
    EXPECT_EQ(macro->kind, kKindPaste);
}

// With guidsPresent cleared, the records carry no GUIDs, and every macro read must get its own
// non-empty GUID. The record is the root, two CMacro children (the second reuses class index 3),
// then the root's display fields.
TEST_F(RecordFormatTest, WithoutGuidsEveryMacroGetsAFreshOne) {
    MacroState().guidsPresent = false;
    auto f = Fields(5);
    f.withGuid = false;
    auto c = Fields(0);
    c.withGuid = false;
    RecordBuilder record;
    record.NewClass("CRootMacro", 5).Macro(f).Dword(2).NewClass("CMacro", 1).Macro(c).ClassIndex(3).Macro(c);
    record.Dword(0).Dword(1).Byte(0);
    auto root = MacroTreeFromBytes(record.bytes);
    ASSERT_TRUE(root);
    ASSERT_EQ(root->children.size(), 2u);
    EXPECT_FALSE(root->guid.IsNone());
    EXPECT_FALSE(root->children[0]->guid.IsNone());
    EXPECT_NE(root->children[0]->guid, root->children[1]->guid);
    EXPECT_NE(root->guid, root->children[0]->guid);
}

// CLinkMacro is registered at schema 1 and has no older schemas, so a record claiming schema 2
// must fail as BadSchema.
TEST_F(RecordFormatTest, SchemaOfAClassWithoutOldSchemasMustMatch) {
    RecordBuilder record;
    record.NewClass("CLinkMacro", 2).Macro(Fields(17)).Guid(GuidOf(1));
    EXPECT_FALSE(Read<CMacro>(record.bytes, ArchiveError::BadSchema));
}

// GetAdditionalData returns the same object every time, and that object already has a GUID.
// Entries keep their insertion order 256, 3, 11, 1 through a write and a read, and rewriting them
// gives identical bytes.
TEST_F(RecordFormatTest, AdditionalDataKeepsTheOrderRead) {
    CRootMacro root;
    CAdditionalData& data = root.GetAdditionalData();
    EXPECT_FALSE(data.guid.IsNone());
    EXPECT_EQ(&data, &root.GetAdditionalData());
    for (uint32_t key : {256u, 3u, 11u, 1u}) {
        data.Set(key, CBArray{{static_cast<uint8_t>(key), 0xAB}});
    }
    const std::vector<uint8_t> bytes = Write(data);
    auto read = Read<CAdditionalData>(bytes);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->entries.size(), 4u);
    EXPECT_EQ(read->entries[0].first, 256u);
    EXPECT_EQ(read->entries[3].first, 1u);
    EXPECT_EQ(read->Find(11)->bytes, (std::vector<uint8_t>{11, 0xAB}));
    EXPECT_EQ(Write(*read), bytes);
}

TEST_F(RecordFormatTest, TutorialTranslatesFolderLettersAndVolumeControls) {
    // A fake shell whose item list carries the requested folder number in its third byte, so the
    // test can tell which folder was asked for.
    struct Shell : IShellLocations {
        std::vector<uint8_t> SpecialFolderItemList(int csidl) override {
            return {4, 0, static_cast<uint8_t>(csidl), 0x55, 0, 0};
        }
        std::string ItemListDisplayName(std::span<const uint8_t>) override { return "My Computer"; }
    } shell;
    // A fake whose default volume control is 42, different from the stored 7.
    struct Volume : IVolumeDefaults {
        int32_t DefaultVolumeControl() override { return 42; }
    } volume;
    MacroState().shell = &shell;
    MacroState().volume = &volume;

    // A folder record stores the path; only an empty path is followed by the item-list length,
    // here 0.
    auto folderRecord = [](const std::string& path) {
        RecordBuilder r;
        r.NewClass("COpenFolderMacro", 1).Macro(Fields(6)).String(path);
        if (path.empty()) {
            r.Dword(0);
        }
        return r.bytes;
    };
    RecordBuilder volumeRecord;
    volumeRecord.NewClass("CVolumeMacro", 1).Macro(Fields(7)).Dword(7).Dword(0x10005);

    // Outside the tutorial the values stay as stored.
    EXPECT_EQ(Read<COpenFolderMacro>(folderRecord("M"))->path, "M");
    EXPECT_EQ(Read<CVolumeMacro>(volumeRecord.bytes)->controlId, 7);

    // During tutorial loading, each of the letters M, C, D and N is replaced by the item list of
    // folder number 17, 3, 16 and 18, and the path is cleared. Any other letter, or a real path,
    // is kept as stored.
    MacroState().loadingTutorial = true;
    const std::pair<const char*, int> letters[] = {{"M", 17}, {"C", 3}, {"D", 16}, {"N", 18}};
    for (const auto& [letter, csidl] : letters) {
        auto folder = Read<COpenFolderMacro>(folderRecord(letter));
        ASSERT_TRUE(folder);
        EXPECT_EQ(folder->path, "");
        EXPECT_EQ(folder->itemList, shell.SpecialFolderItemList(csidl)) << letter;
    }
    EXPECT_EQ(Read<COpenFolderMacro>(folderRecord("X"))->path, "X");
    EXPECT_EQ(Read<COpenFolderMacro>(folderRecord("C:\\"))->path, "C:\\");
    // The stored control 7 gives way to the default 42, while the volume command is kept as
    // stored.
    auto volumeMacro = Read<CVolumeMacro>(volumeRecord.bytes);
    EXPECT_EQ(volumeMacro->controlId, 42);
    EXPECT_EQ(volumeMacro->volumeCommand, 0x10005u);
}

// The item list is a chain of items, each starting with a little-endian size word that counts
// itself, and ending with a zero word.
TEST_F(RecordFormatTest, FolderItemListMustBeAWellFormedChain) {
    auto record = [](std::vector<uint8_t> list) {
        RecordBuilder r;
        // An empty path means the item-list length and its raw bytes follow.
        r.NewClass("COpenFolderMacro", 1)
            .Macro(Fields(6))
            .String("")
            .Dword(static_cast<uint32_t>(list.size()));
        r.bytes.insert(r.bytes.end(), list.begin(), list.end());
        return r.bytes;
    };
    // This chain is a 4-byte item, a 3-byte item, then the zero terminator; the three bytes after
    // the terminator are still inside the stored block and are kept with it.
    const std::vector<uint8_t> good = {4, 0, 1, 2, 3, 0, 9, 0, 0, 0, 0xEE, 0xEE};
    EXPECT_EQ(Read<COpenFolderMacro>(record(good))->itemList, good);
    // An item running past the block, an item shorter than its size field, no terminator: dropped.
    for (const std::vector<uint8_t>& bad :
         {std::vector<uint8_t>{9, 0, 1, 2, 0, 0}, std::vector<uint8_t>{1, 0, 0, 0},
          std::vector<uint8_t>{4, 0, 1, 2}}) {
        // Item size 9 in a 6-byte block, item size 1 (smaller than its own size word), and an item
        // with no terminator after it: each is read without error but gives an empty list.
        auto folder = Read<COpenFolderMacro>(record(bad));
        ASSERT_TRUE(folder);
        EXPECT_TRUE(folder->itemList.empty());
    }
}

// ---- Hostile input

class HostileRecordTest : public RecordFormatTest {
protected:
    // A root record claiming count children, whatever bytes children writes, then the root's
    // display fields.
    std::vector<uint8_t> RootWithChildren(uint32_t count,
                                          const std::function<void(RecordBuilder&)>& children) {
        RecordBuilder r;
        r.NewClass("CRootMacro", 5).Macro(Fields(5)).Dword(count);
        children(r);
        r.Dword(0).Dword(1).Byte(0);
        return r.bytes;
    }
    // Reads a whole tree and returns its error; it also checks that a tree is returned exactly
    // when there is no error.
    ArchiveError ReadError(const std::vector<uint8_t>& bytes) {
        ArchiveError error = ArchiveError::None;
        auto root = MacroTreeFromBytes(bytes, &error);
        EXPECT_EQ(root == nullptr, error != ArchiveError::None);
        return error;
    }
};

// Each record declares a count or length far beyond the bytes that follow and must fail as
// Truncated. The play event count 0x0CCCCCCD times 20 bytes per event is 0x100000004, which wraps
// to 4 in 32 bits, so the size check cannot rest on a 32-bit product.
TEST_F(HostileRecordTest, CountsAndLengthsBeyondTheDataFailBeforeAllocating) {
    EXPECT_EQ(ReadError(RootWithChildren(0xFFFFFFFF, [](RecordBuilder&) {})), ArchiveError::Truncated);
    RecordBuilder play;
    play.NewClass("CPlayMacro", 4).Macro(Fields(2)).Word(0xFFFF).Dword(0x0CCCCCCD); // x20 wraps in 32 bits
    EXPECT_FALSE(Read<CMacro>(play.bytes, ArchiveError::Truncated));
    RecordBuilder name;
    // The name length comes after 0xFF and 0xFFFF as the dword 0xFFFFFFF0.
    name.NewClass("CMacro", 1).Guid(GuidOf(1)).Byte(0xFF).Word(0xFFFF).Dword(0xFFFFFFF0);
    EXPECT_FALSE(Read<CMacro>(name.bytes, ArchiveError::Truncated));
    RecordBuilder data;
    // An entry count of 0x40000000 with no entries after it.
    data.NewClass("CAdditionalData", 1).Macro(Fields(254)).Word(0xFFFF).Dword(0x40000000);
    EXPECT_FALSE(Read<CMacro>(data.bytes, ArchiveError::Truncated));
    RecordBuilder folder;
    // An item-list length of 0x7FFFFFFF with no bytes after it.
    folder.NewClass("COpenFolderMacro", 1).Macro(Fields(6)).String("").Dword(0x7FFFFFFF);
    EXPECT_FALSE(Read<CMacro>(folder.bytes, ArchiveError::Truncated));
}

// Object index 4 is the child already read; the reader refuses a back reference as the second
// child.
TEST_F(HostileRecordTest, BackReferenceAmongChildrenIsRefused) {
    const auto bytes = RootWithChildren(2, [](RecordBuilder& r) {
        r.NewClass("CMacro", 1).Macro(Fields(0));
        r.Word(4); // the child just read (class CRootMacro 1, root 2, class CMacro 3, child 4)
    });
    EXPECT_EQ(ReadError(bytes), ArchiveError::BackReference);
    // Index 2 names the root that is still being read; the test only requires that this fails.
    const auto toRoot = RootWithChildren(1, [](RecordBuilder& r) { r.Word(2); });
    EXPECT_NE(ReadError(toRoot), ArchiveError::None);
}

// Class index 1 is CRootMacro, so a child written with it is a root inside a root.
TEST_F(HostileRecordTest, RootsAndAdditionalDataAreNeverChildren) {
    EXPECT_EQ(
        ReadError(RootWithChildren(
            1,
            [](RecordBuilder& r) { r.ClassIndex(1).Macro(Fields(5)).Dword(0).Dword(0).Dword(1).Byte(0); })),
        ArchiveError::WrongClass);
    // CAdditionalData derives from CMacro but may not stand as a child.
    EXPECT_EQ(ReadError(RootWithChildren(
                  1, [](RecordBuilder& r) { r.NewClass("CAdditionalData", 1).Macro(Fields(254)).Word(0); })),
              ArchiveError::WrongClass);
}

// An unknown class name, class index 9 before that many entries exist, a tree whose top object is
// a menu rather than a root, and a null object word 0 each fail with their own error.
TEST_F(HostileRecordTest, UnknownClassesAndBadIndicesFail) {
    EXPECT_EQ(ReadError(RootWithChildren(1, [](RecordBuilder& r) { r.NewClass("CNoSuchMacro", 1); })),
              ArchiveError::UnknownClass);
    EXPECT_EQ(ReadError(RootWithChildren(1, [](RecordBuilder& r) { r.ClassIndex(9).Macro(Fields(0)); })),
              ArchiveError::BadIndex);
    RecordBuilder notRoot;
    notRoot.NewClass("CMenuMacro", 5).Macro(Fields(5)).Dword(0).Dword(0).Dword(1).Byte(0);
    EXPECT_EQ(ReadError(notRoot.bytes), ArchiveError::WrongClass);
    RecordBuilder null;
    null.Word(0);
    EXPECT_EQ(ReadError(null.bytes), ArchiveError::BadData);
}

TEST_F(HostileRecordTest, NestingIsCapped) {
    // Menus inside menus, deeper than the archive accepts; every level but the innermost one has one child.
    const int depth = static_cast<int>(kMaxObjectDepth) + 4;
    RecordBuilder r;
    r.NewClass("CRootMacro", 5).Macro(Fields(5)).Dword(1);
    r.NewClass("CMenuMacro", 5);
    // Level 1 uses the new-class header written above; deeper levels reuse class index 3 (class
    // CRootMacro 1, the root 2, class CMenuMacro 3).
    for (int level = 1; level < depth; ++level) {
        if (level > 1) {
            r.ClassIndex(3);
        }
        r.Macro(Fields(5)).Dword(level + 1 < depth ? 1 : 0);
    }
    EXPECT_EQ(ReadError(r.bytes), ArchiveError::NestedTooDeep);

    // A tree just within the cap reads.
    CRootMacro root;
    // The root plus kMaxObjectDepth - 1 nested menus is kMaxObjectDepth objects deep, which the
    // reader still accepts.
    CMenuMacro* menu = &root;
    for (uint32_t level = 1; level < kMaxObjectDepth; ++level) {
        menu = static_cast<CMenuMacro*>(menu->AddChild(std::make_unique<CMenuMacro>()));
    }
    const auto bytes = MacroTreeToBytes(root);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(ReadError(bytes), ArchiveError::None);
}

// A tree holding paste, menu, play and link macros; every prefix, from empty to one byte short,
// must fail with an error, and the full bytes must read.
TEST_F(HostileRecordTest, EveryTruncationOfAValidTreeFailsCleanly) {
    CRootMacro root;
    root.AddChild(Text("a", "text", 0x20));
    auto* menu = static_cast<CMenuMacro*>(root.AddChild(std::make_unique<CMenuMacro>()));
    auto play = std::make_unique<CPlayMacro>();
    play->events.resize(3);
    menu->AddChild(std::move(play));
    auto link = std::make_unique<CLinkMacro>();
    link->target = GuidOf(0x20);
    menu->AddChild(std::move(link));
    const auto bytes = MacroTreeToBytes(root);
    for (size_t size = 0; size < bytes.size(); ++size) {
        EXPECT_NE(
            ReadError(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size))),
            ArchiveError::None)
            << size;
    }
    EXPECT_EQ(ReadError(bytes), ArchiveError::None);
}

// The two tables run in step: entry i of expected is the class name and schema, and entry i of
// kinds is the kind a new object of that class reports. CMenuMacro and CRootMacro share kind 5.
// Every new object also starts with notify 1.
TEST_F(RecordFormatTest, EveryMacroClassIsRegisteredUnderItsOwnName) {
    const std::pair<const char*, uint16_t> expected[] = {
        {"CMacro", 1},           {"CPasteMacro", 2},           {"CReplaceMacro", 2},  {"CPlayMacro", 4},
        {"CExecuteMacro", 2},    {"CWndManipulationMacro", 2}, {"CMenuMacro", 5},     {"CRootMacro", 5},
        {"COpenFolderMacro", 1}, {"CVolumeMacro", 1},          {"CDialMacro", 2},     {"CBrowseMacro", 1},
        {"CShutdownMacro", 1},   {"CCDPlayerMacro", 1},        {"CReminderMacro", 1}, {"CSmartAddMacro", 1},
        {"CWinampMacro", 1},     {"CDelayMacro", 1},           {"CLinkMacro", 1},     {"CAdditionalData", 1},
    };
    const uint32_t kinds[] = {0, 1, 8, 2, 3, 4, 5, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 254};
    size_t i = 0;
    for (const auto& [name, schema] : expected) {
        const CRuntimeClass* cls = FindRuntimeClass(name);
        ASSERT_NE(cls, nullptr) << name;
        EXPECT_STREQ(cls->className, name);
        EXPECT_EQ(cls->schema, schema) << name;
        EXPECT_TRUE(cls->IsDerivedFrom(&CMacro::classInfo)) << name;
        auto object = cls->CreateObject();
        auto* macro = DynamicDowncast<CMacro>(object.get());
        ASSERT_NE(macro, nullptr) << name;
        EXPECT_EQ(macro->kind, kinds[i]) << name;
        EXPECT_EQ(macro->ClassKind(), kinds[i]) << name;
        EXPECT_EQ(macro->notify, 1) << name;
        ++i;
    }
}

} // namespace
} // namespace kv::test
