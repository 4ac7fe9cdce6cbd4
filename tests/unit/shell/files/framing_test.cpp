// The framings of the macro data, the exchange file and the backup file, read against bytes built
// apart from the writers where the layout matters.

#include "files_test_support.h"

#include "shell/files/file_framings.h"
#include "shell/files/file_operations.h"
#include "shell/files/memory_file_system.h"

#include "macros/macro_tree.h"

#include "framework/archive.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kv::test {
namespace {

class FramingTest : public FilesTest {};

// A root record built byte by byte, with one text macro, records without identifiers when asked.
std::vector<uint8_t> RootWithOneText(bool withGuid, const std::string& name, const std::string& text) {
    // Record order: the root's class and macro fields, then its child count of 1, then the paste
    // macro's class, fields, text and a trailing dword. The root's own display fields come last
    // because a folder writes them after its children.
    RecordBuilder b;
    RecordBuilder::MacroFields rootFields(GuidOf(0x10), "", kKindMenu);
    rootFields.withGuid = withGuid;
    b.NewClass("CRootMacro", 5).Macro(rootFields).Dword(1);
    RecordBuilder::MacroFields childFields(GuidOf(0x20), name, kKindPaste);
    childFields.withGuid = withGuid;
    b.NewClass("CPasteMacro", 2).Macro(childFields).String(text).Dword(0);
    b.Dword(0).Dword(1).Byte(0);
    return b.bytes;
}

// The data is written as the plain tree bytes, then an eight-byte marker, then the events, so a
// reader can tell this form from the older one.
TEST_F(FramingTest, MacroDataIsTheRootTheMarkerAndTheEvents) {
    CRootMacro root;
    const MacroGuid id = AddText(root, "hello", "world")->guid;
    const TimerEventArray events{OnceFor(id, 3), OnceFor(id, 4)};
    const std::vector<uint8_t> bytes = WriteMacroData(root, events);

    const std::vector<uint8_t> tree = MacroTreeToBytes(root);
    // The output must be longer than the tree plus the marker, which shows that the event records
    // follow the marker.
    ASSERT_GT(bytes.size(), tree.size() + 8);
    EXPECT_TRUE(std::equal(tree.begin(), tree.end(), bytes.begin()));
    RecordBuilder marker;
    marker.Dword(0xFFFFFFFF).Dword(2);
    EXPECT_TRUE(std::equal(marker.bytes.begin(), marker.bytes.end(), bytes.begin() + tree.size()));

    std::optional<MacroData> read = ReadMacroData(bytes, kToday);
    ASSERT_TRUE(read);
    EXPECT_EQ(Shape(*read->root), "hello=world");
    ASSERT_EQ(read->events.size(), 2u);
    EXPECT_EQ(read->events[1].macro, id);
    EXPECT_EQ(read->events[1].start.day, 4);
}

TEST_F(FramingTest, TheOlderFormWithoutMarkerReadsItsCountDirectly) {
    CRootMacro root;
    const MacroGuid id = AddText(root, "hello", "world")->guid;
    std::vector<uint8_t> bytes = MacroTreeToBytes(root);
    // The count, then one event record as the archive writes it (after the tree's class indices).
    std::vector<uint8_t> withEvents = WriteMacroData(root, TimerEventArray{OnceFor(id, 9)});
    // This skips the tree and the eight bytes that follow it in the newer form, so that only the
    // event record is copied after the bare count. The record has to follow the same tree bytes
    // because it refers to class indices the tree introduced.
    const size_t eventsStart = bytes.size() + 8;
    RecordBuilder count;
    count.Dword(1);
    bytes.insert(bytes.end(), count.bytes.begin(), count.bytes.end());
    bytes.insert(bytes.end(), withEvents.begin() + static_cast<std::ptrdiff_t>(eventsStart),
                 withEvents.end());

    std::optional<MacroData> read = ReadMacroData(bytes, kToday);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->events.size(), 1u);
    EXPECT_EQ(read->events[0].start.day, 9);
}

TEST_F(FramingTest, MacroDataCutShortAnywhereIsRefused) {
    CRootMacro root;
    const MacroGuid id = AddText(root, "hello", "world")->guid;
    AddText(*AddFolder(root, "F"), "in", "side");
    const std::vector<uint8_t> bytes = WriteMacroData(root, TimerEventArray{OnceFor(id, 3)});
    // Every shorter prefix is tried, from zero bytes upward. Because the tree has a nested folder,
    // some cuts fall inside a child record, not only in the header or the events.
    for (size_t size = 0; size < bytes.size(); ++size) {
        EXPECT_FALSE(ReadMacroData(std::span(bytes.data(), size), kToday)) << "cut at " << size;
    }
}

TEST_F(FramingTest, ExchangeFileHasTheHeaderTheVersionAndTheTree) {
    CRootMacro root;
    AddText(root, "a", "b");
    // The version numbers are written right after the header string, one dword each and in the
    // order given.
    const std::vector<uint8_t> bytes = WriteExchangeFile(root, WriterVersion{4, 2, 77});
    RecordBuilder head;
    head.String("Keyvane exported macros file (version 1.7)").Dword(4).Dword(2).Dword(77);
    ASSERT_GT(bytes.size(), head.bytes.size());
    EXPECT_TRUE(std::equal(head.bytes.begin(), head.bytes.end(), bytes.begin()));
    std::optional<ExchangeContents> read = ReadExchangeFile(bytes);
    ASSERT_TRUE(read);
    // A versioned header marks the file as carrying identifiers, so the read tree keeps the
    // identifiers that were written.
    EXPECT_TRUE(read->carriedGuids);
    EXPECT_EQ(read->root->children[0]->guid, root.children[0]->guid);
}

TEST_F(FramingTest, PlainHeaderExchangeFileImportsAndItsMacrosGetIdentifiers) {
    RecordBuilder file;
    file.String("Keyvane exported macros file");
    // The records are built without identifiers, as a file with the plain header holds them.
    const std::vector<uint8_t> tree = RootWithOneText(false, "plain", "text");
    file.bytes.insert(file.bytes.end(), tree.begin(), tree.end());

    MacroState().guidsPresent = true; // what the data file said; the header decides for the import
    FaultPlan plan;
    MemoryFileSystem files(plan);
    files.files["in.kvm"] = file.bytes;
    CRootMacro local;
    ScriptedQuestions questions;
    ImportResult result = ImportMacros(files, "in.kvm", local, MergePolicy::Ask, questions);
    ASSERT_TRUE(result.read);
    EXPECT_EQ(Shape(local), "plain=text");
    // The import gives each incoming macro a fresh identifier even though the file had none.
    EXPECT_FALSE(local.children[0]->guid.IsNone());
    EXPECT_TRUE(questions.shown.empty());
    // The import reads the file by its own header and leaves the global flag as it was.
    EXPECT_TRUE(MacroState().guidsPresent);
}

TEST_F(FramingTest, ExchangeFilesWithAnotherHeaderAreRefused) {
    // The refused headers are a later version string, an empty string, and the backup file's
    // header.
    for (const char* header : {"Keyvane exported macros file (version 1.8)", "", "Keyvane Backup file"}) {
        RecordBuilder file;
        file.String(header);
        const std::vector<uint8_t> tree = RootWithOneText(false, "x", "y");
        file.bytes.insert(file.bytes.end(), tree.begin(), tree.end());
        EXPECT_FALSE(ReadExchangeFile(file.bytes)) << header;
    }
}

TEST_F(FramingTest, ImportOfAnUnreadableFileShowsItsMessageAndChangesNothing) {
    FaultPlan plan;
    MemoryFileSystem files(plan);
    files.files["bad.kvm"] = {1, 2, 3};
    CRootMacro local;
    AddText(local, "keep", "me");
    ScriptedQuestions questions;
    // Unparseable bytes and a missing file each show the same single message and leave the local
    // tree untouched.
    EXPECT_FALSE(ImportMacros(files, "bad.kvm", local, MergePolicy::Add, questions).read);
    EXPECT_FALSE(ImportMacros(files, "missing.kvm", local, MergePolicy::Add, questions).read);
    EXPECT_EQ(questions.shown, (std::vector<uint32_t>{10012, 10012}));
    EXPECT_EQ(Shape(local), "keep=me");
}

// A root record whose folders nest `levels` deep, one inside the other (the innermost one empty),
// built byte by byte: the writer never writes a tree deeper than a reader accepts.
std::vector<uint8_t> NestedFolders(uint32_t levels) {
    // The first folder introduces the CMenuMacro class, and every deeper folder refers back to it
    // by index rather than introducing it again. The identifiers 0x100 + 4 * level are distinct
    // for each level.
    RecordBuilder b;
    b.NewClass("CRootMacro", 5).Macro(RecordBuilder::MacroFields(GuidOf(0x10), "", kKindMenu));
    // With zero levels the root has no children and the loop below adds only the root's display
    // fields.
    b.Dword(levels > 0 ? 1 : 0);
    for (uint32_t level = 1; level <= levels; ++level) {
        if (level == 1) {
            b.NewClass("CMenuMacro", 5);
        } else {
            b.ClassIndex(3);
        }
        b.Macro(
            RecordBuilder::MacroFields(GuidOf(0x100 + 4 * level), "F" + std::to_string(level), kKindMenu));
        // Every folder holds one child except the innermost one, which holds none.
        b.Dword(level < levels ? 1 : 0);
    }
    // Each record's display fields follow its children, so levels + 1 groups are written as the
    // nesting unwinds.
    for (uint32_t level = 0; level <= levels; ++level) {
        b.Dword(0).Dword(1).Byte(0); // the display fields, innermost folder first, the root's last
    }
    return b.bytes;
}

// Uses the same versioned header and version numbers as the writer produced in the exchange test
// above, so only the tree differs.
std::vector<uint8_t> ExchangeFileOf(const std::vector<uint8_t>& tree) {
    RecordBuilder file;
    file.String("Keyvane exported macros file (version 1.7)").Dword(4).Dword(2).Dword(77);
    file.bytes.insert(file.bytes.end(), tree.begin(), tree.end());
    return file.bytes;
}

// A backup whose local storage holds `tree`; a reader that refuses the tree reads no further.
std::vector<uint8_t> BackupFileOf(const std::vector<uint8_t>& tree) {
    RecordBuilder file;
    file.String("Keyvane Backup file").String("Keyvane version: 4.2.77\n").Dword(1).Dword(1);
    file.bytes.insert(file.bytes.end(), tree.begin(), tree.end());
    return file.bytes;
}

// Counts levels below the folder: a leaf child counts as 1 and a folder child counts as 1 plus its
// own depth. A root holding one empty folder has depth 1, and that folder holding a text makes it
// 2. NestedFolders(n) therefore has depth n.
size_t Depth(const CMenuMacro& folder) {
    size_t deepest = 0;
    for (const auto& child : folder.children) {
        const auto* inner = DynamicDowncast<CMenuMacro>(child.get());
        deepest = std::max(deepest, 1 + (inner != nullptr ? Depth(*inner) : 0));
    }
    return deepest;
}

TEST_F(FramingTest, FoldersNestedOneLevelTooDeepAreRefusedAsSuch) {
    // At the limit the tree reads, and is written again.
    ArchiveError error = ArchiveError::BadData;
    std::optional<ExchangeContents> deepest =
        ReadExchangeFile(ExchangeFileOf(NestedFolders(kMaxStoredTreeLevel)), &error);
    ASSERT_TRUE(deepest) << ArchiveErrorName(error);
    EXPECT_EQ(error, ArchiveError::None);
    EXPECT_EQ(Depth(*deepest->root), kMaxStoredTreeLevel);
    EXPECT_FALSE(WriteExchangeFile(*deepest->root, WriterVersion{4, 2, 77}).empty());

    // One level deeper: neither file is read, and the reader says why.
    const std::vector<uint8_t> tooDeep = NestedFolders(kMaxStoredTreeLevel + 1);
    EXPECT_FALSE(ReadExchangeFile(ExchangeFileOf(tooDeep), &error));
    EXPECT_EQ(error, ArchiveError::NestedTooDeep) << ArchiveErrorName(error);
    // The error is reset so that the backup reader is seen to set NestedTooDeep itself.
    error = ArchiveError::None;
    EXPECT_FALSE(ReadBackupFile(BackupFileOf(tooDeep), kToday, &error));
    EXPECT_EQ(error, ArchiveError::NestedTooDeep) << ArchiveErrorName(error);
    // Nor is such a tree written.
    CMenuMacro* innermost = deepest->root.get();
    // Each cast is valid because this tree holds only folders, each one the single child of the
    // one above.
    while (!innermost->children.empty()) {
        innermost = static_cast<CMenuMacro*>(innermost->children[0].get());
    }
    // A text inside the innermost folder raises the depth to one past the limit, and the writer
    // then returns no bytes at all.
    AddText(*innermost, "deep", "text");
    EXPECT_TRUE(WriteExchangeFile(*deepest->root, WriterVersion{4, 2, 77}).empty());
}

TEST_F(FramingTest, AFileNestedTooDeepGetsItsOwnMessage) {
    struct Case {
        ArchiveError error;
        uint32_t import;
        uint32_t restore;
    };
    const Case cases[] = {
        {ArchiveError::None, 10012, 10244}, // the file could not be read at all
        {ArchiveError::Truncated, 10012, 10244},     {ArchiveError::UnknownClass, 10012, 10244},
        {ArchiveError::BadData, 10012, 10244},       {ArchiveError::LimitExceeded, 10012, 10244},
        {ArchiveError::NestedTooDeep, 10256, 10257},
    };
    // Only NestedTooDeep has its own import and restore messages; every other error, None
    // included, maps to the same generic pair.
    for (const Case& c : cases) {
        EXPECT_EQ(ImportFailedMessage(c.error), c.import) << ArchiveErrorName(c.error);
        EXPECT_EQ(RestoreFailedMessage(c.error), c.restore) << ArchiveErrorName(c.error);
    }

    const std::vector<uint8_t> tooDeep = NestedFolders(kMaxStoredTreeLevel + 1);
    FaultPlan plan;
    MemoryFileSystem files(plan);
    files.files["deep.kvm"] = ExchangeFileOf(tooDeep);
    files.files["limit.kvm"] = ExchangeFileOf(NestedFolders(kMaxStoredTreeLevel));
    files.files["deep.kvbackup"] = BackupFileOf(tooDeep);
    CRootMacro local;
    AddText(local, "keep", "me");
    ScriptedQuestions questions;
    EXPECT_FALSE(ImportMacros(files, "deep.kvm", local, MergePolicy::Add, questions).read);
    EXPECT_EQ(questions.shown, std::vector<uint32_t>{10256});
    EXPECT_EQ(Shape(local), "keep=me");

    RestoreTarget target;
    target.local.root = &local;
    questions.shown.clear();
    EXPECT_EQ(RestoreBackup(files, "deep.kvbackup", "OOO", target, questions, kToday),
              RestoreOutcome::Failed);
    EXPECT_EQ(questions.shown, std::vector<uint32_t>{10257});
    EXPECT_EQ(Shape(local), "keep=me");

    questions.shown.clear();
    // The tree at the limit imports next to "keep", so the local depth becomes the limit, because
    // the one-level text counts less.
    EXPECT_TRUE(ImportMacros(files, "limit.kvm", local, MergePolicy::Add, questions).read);
    EXPECT_TRUE(questions.shown.empty());
    EXPECT_EQ(Depth(local), kMaxStoredTreeLevel);
}

TEST_F(FramingTest, ExportingOneMacroLeavesTheTreeAsItWas) {
    CRootMacro root;
    CMenuMacro* folder = AddFolder(root, "F");
    AddText(*folder, "before", "1");
    CPasteMacro* chosen = AddText(*folder, "chosen", "2");
    AddText(*folder, "after", "3");
    FaultPlan plan;
    MemoryFileSystem files(plan);
    ScriptedQuestions questions;
    // A non-null macro selects just that macro for export, while nullptr exports the whole tree,
    // as the second export shows.
    ASSERT_TRUE(ExportMacros(files, "one.kvm", root, chosen, WriterVersion{4, 2, 0}, questions));
    // Exporting must not take the chosen macro out of its folder or reorder its siblings.
    EXPECT_EQ(Shape(root), "F[before=1,chosen=2,after=3]");
    EXPECT_EQ(chosen->parent, folder);

    std::optional<ExchangeContents> read = ReadExchangeFile(files.files.at("one.kvm"));
    ASSERT_TRUE(read);
    EXPECT_EQ(Shape(*read->root), "chosen=2");
    // The macro is still the user's and can be exported again.
    ASSERT_TRUE(ExportMacros(files, "all.kvm", root, nullptr, WriterVersion{4, 2, 0}, questions));
    EXPECT_EQ(Shape(*ReadExchangeFile(files.files.at("all.kvm"))->root), "F[before=1,chosen=2,after=3]");
}

TEST_F(FramingTest, AFailedExportKeepsThePreviousFileAndSaysSo) {
    CRootMacro root;
    AddText(root, "a", "b");
    FaultPlan plan;
    MemoryFileSystem files(plan);
    files.files["out.kvm"] = {9, 9, 9};
    // The fault plan makes a file operation fail during this export, and the earlier bytes of
    // out.kvm must survive it.
    plan.mode = FaultPlan::Mode::Fail;
    plan.at = 1;
    ScriptedQuestions questions;
    EXPECT_FALSE(ExportMacros(files, "out.kvm", root, nullptr, WriterVersion{}, questions));
    EXPECT_EQ(questions.shown, std::vector<uint32_t>{10013});
    EXPECT_EQ(files.files.at("out.kvm"), (std::vector<uint8_t>{9, 9, 9}));
}

TEST_F(FramingTest, BackupCarriesStoragesAndSettingsButNeverThePasswordDigest) {
    CRootMacro local;
    CRootMacro common;
    const MacroGuid id = AddText(local, "l", "1")->guid;
    AddText(common, "c", "2");
    const TimerEventArray events{OnceFor(id, 5)};
    Settings settings;
    settings.recordHotkey = Hotkey{0x41, 0x06};
    settings.activationHotkey = Hotkey{0x1FF, 0x02};
    settings.serverAddress = "server.example";
    settings.keyListPath = "C:\\keys.txt";
    settings.rememberPassword = 1;
    settings.passwordDigest.fill(0x5A);
    settings.liveUpdateInterval = 14;
    BackupSource source;
    // The middle storage is null and reads back as a null root. Only the first storage has events.
    source.roots = {&local, nullptr, &common};
    source.events = {&events, nullptr, nullptr};
    source.settings = &settings;
    const BackupStamp stamp{WriterVersion{4, 2, 9}, 2024, 3, 7, 8, 5};
    const std::vector<uint8_t> bytes = WriteBackupFile(source, stamp);

    RecordBuilder head;
    // The second string holds the version from the stamp and a zero-padded creation time built
    // from its fields.
    head.String("Keyvane Backup file")
        .String("Keyvane version: 4.2.9\nCreated: 2024.03.07, 08:05\n")
        .Dword(1);
    EXPECT_TRUE(std::equal(head.bytes.begin(), head.bytes.end(), bytes.begin()));
    // The tail: digest (16 zero bytes), remote options, reserved, subscribe, update interval.
    RecordBuilder tail;
    // The writer puts 16 zero bytes where the digest goes, although the settings hold a filled
    // digest. The remaining fields follow at fixed offsets, ending with the update interval of 14.
    tail.Dword(1).Raw(std::string(16, '\0')).Dword(1).Dword(0).Dword(0).Dword(14);
    ASSERT_GT(bytes.size(), tail.bytes.size());
    EXPECT_TRUE(std::equal(tail.bytes.begin(), tail.bytes.end(),
                           bytes.end() - static_cast<std::ptrdiff_t>(tail.bytes.size())));

    std::optional<BackupContents> read = ReadBackupFile(bytes, kToday);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->settings.recordHotkey, settings.recordHotkey);
    EXPECT_EQ(read->settings.activationHotkey, settings.activationHotkey);
    EXPECT_EQ(read->settings.serverAddress, "server.example");
    EXPECT_EQ(read->settings.keyListPath, settings.keyListPath);
    EXPECT_EQ(read->settings.liveUpdateInterval, 14u);
    EXPECT_FALSE(read->settings.HasPasswordDigest());
    EXPECT_EQ(Shape(*read->storages[0].root), "l=1");
    EXPECT_EQ(read->storages[1].root, nullptr);
    EXPECT_EQ(Shape(*read->storages[2].root), "c=2");
    ASSERT_EQ(read->storages[0].events.size(), 1u);
    EXPECT_EQ(read->storages[0].events[0].macro, id);

    // A digest someone put into the file is ignored.
    std::vector<uint8_t> withDigest = bytes;
    // The digest starts 4 bytes into the tail, after its first dword.
    const size_t digestAt = bytes.size() - tail.bytes.size() + 4;
    std::fill(withDigest.begin() + static_cast<std::ptrdiff_t>(digestAt),
              withDigest.begin() + static_cast<std::ptrdiff_t>(digestAt + 16), 0xAB);
    std::optional<BackupContents> again = ReadBackupFile(withDigest, kToday);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->settings.HasPasswordDigest());
    // The planted digest is still not taken, and the field after it reads back unchanged, which
    // shows the reader skipped exactly 16 bytes.
    EXPECT_EQ(again->settings.remoteOptionsStorage, 1u);
}

TEST_F(FramingTest, BackupCutShortAnywhereIsRefused) {
    CRootMacro local;
    AddText(local, "l", "1");
    BackupSource source;
    source.roots = {&local, &local, &local};
    const std::vector<uint8_t> bytes = WriteBackupFile(source, BackupStamp{});
    // All three storages hold the same tree, so the cuts fall within every storage section as well
    // as the header and the tail.
    for (size_t size = 0; size < bytes.size(); ++size) {
        EXPECT_FALSE(ReadBackupFile(std::span(bytes.data(), size), kToday)) << "cut at " << size;
    }
}

} // namespace
} // namespace kv::test

namespace kv::test {
namespace {

class FixedVolume final : public IVolumeDefaults {
public:
    // The fixed 42 differs from the 5 stored in the file, which lets the test see where the loaded
    // value came from.
    int32_t DefaultVolumeControl() override { return 42; }
};

TEST_F(FramingTest, TheTutorialReadsLikeAnImportWithTheMachinesOwnValues) {
    CRootMacro root;
    auto volume = std::make_unique<CVolumeMacro>();
    volume->name = "Louder";
    volume->controlId = 5;
    root.AddChild(std::move(volume));
    FaultPlan plan;
    MemoryFileSystem files(plan);
    files.files["kvmtutor.kvm"] = WriteExchangeFile(root, WriterVersion{4, 2, 0});

    FixedVolume defaults;
    MacroState().volume = &defaults;
    std::unique_ptr<CRootMacro> tutorial = LoadTutorial(files, "kvmtutor.kvm");
    ASSERT_NE(tutorial, nullptr);
    ASSERT_EQ(tutorial->children.size(), 1u);
    // The control comes from the machine's defaults rather than from the file.
    EXPECT_EQ(static_cast<CVolumeMacro*>(tutorial->children[0].get())->controlId, 42);
    EXPECT_FALSE(MacroState().loadingTutorial);
    EXPECT_EQ(LoadTutorial(files, "missing.kvm"), nullptr);
    // The global pointer is cleared because `defaults` lives on this test's stack and later tests
    // would otherwise see it dangling.
    MacroState().volume = nullptr;
}

} // namespace
} // namespace kv::test
