// Carrying out handed-over requests: each code and letter against a recording main window and file
// side, the export of one macro through the real file operations (the user's tree stays whole), and
// the rule of when the main window may act.

#include "shell/handover/handover_files.h"
#include "shell/handover/handover_processing.h"

#include "shell/files/files_test_support.h"

#include "shell/files/file_framings.h"
#include "shell/files/memory_file_system.h"

#include "macros/macro_tree.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kv {
namespace {

using test::AddFolder;
using test::AddText;

// What the recording host and file side saw, in order.
using Log = std::vector<std::string>;

class RecordingFiles final : public IHandoverFiles {
public:
    // Both are references into the RecordingHost that owns this object. RecordingHost declares log
    // and treeUpdates before recordingFiles, so they are built first and live as long as it does.
    RecordingFiles(Log& log, const int& treeUpdates) : log_(log), treeUpdates_(treeUpdates) {}

    // Import's return value. With false, the processing goes on as if the file could not be read.
    bool importRead = true;
    // What Restore reports. Failed is used to check that no tree change follows.
    RestoreOutcome restoreOutcome = RestoreOutcome::Restored;
    CMacro* exportedSingle = nullptr;
    // Empty until Restore or Import is called, so a test can tell "never called" apart from a call
    // with every policy at Ask.
    std::optional<RestorePolicies> restorePolicies;
    std::optional<MergePolicy> importPolicy;

    // Logs "export <path> single <name>" when one macro is named and "export <path> tree"
    // otherwise, and always reports success.
    bool Export(const std::string& path, CRootMacro&, CMacro* single, IFileQuestions&) override {
        exportedSingle = single;
        Record("export " + path + (single != nullptr ? " single " + single->name : " tree"));
        return true;
    }
    bool Import(const std::string& path, CRootMacro&, MergePolicy policy, IFileQuestions&) override {
        importPolicy = policy;
        Record("import " + path);
        return importRead;
    }
    // Backup also logs through Record, so its entry would gain "(updating)" if the count were
    // raised. The backup test expects the plain entry.
    bool WriteBackup(const std::string& path, IFileQuestions&) override {
        Record("backup " + path);
        return true;
    }
    RestoreOutcome Restore(const std::string& path, RestorePolicies policies, IFileQuestions&) override {
        restorePolicies = policies;
        Record("restore " + path);
        return restoreOutcome;
    }

private:
    // Every file operation must run with the tree update count raised.
    void Record(const std::string& entry) { log_.push_back(entry + (treeUpdates_ > 0 ? " (updating)" : "")); }

    Log& log_;
    const int& treeUpdates_;
};

// Implements IHandoverHost by adding each visible effect to one log, in order. That covers state
// changes, runs, messages, tree changes and, through RecordingFiles, the file calls, so each test
// compares the full sequence.
class RecordingHost final : public IHandoverHost {
public:
    explicit RecordingHost(MainState start) : state(start) {}

    MainState state;
    CRootMacro root;
    Log log;
    int treeUpdates = 0;
    test::ScriptedQuestions questions;
    RecordingFiles recordingFiles{log, treeUpdates};
    // Points at recordingFiles by default. SingleExportTest repoints it at a real HandoverFiles,
    // and Files() returns whichever it holds.
    IHandoverFiles* files = &recordingFiles;

    MainState State() const override { return state; }
    // Logs the enum's integer value before switching, for example "state 2" for a move to the
    // window.
    void ChangeState(MainState next) override {
        log.push_back("state " + std::to_string(static_cast<int>(next)));
        state = next;
    }
    CRootMacro& LocalRoot() override { return root; }
    void RunMacro(CMacro& macro) override { log.push_back("run " + macro.name); }
    // Joins the string id and each insert with single spaces, for example "message 10032
    // Folder\Nothing" for a missing export path.
    void ShowMessage(uint32_t stringId, std::span<const std::string> inserts) override {
        std::string entry = "message " + std::to_string(stringId);
        for (const std::string& insert : inserts) {
            entry += " " + insert;
        }
        log.push_back(entry);
    }
    // Raise and Lower only count. Every test that checks treeUpdates expects 0 afterwards, so each
    // raise must be paired with a lower, also on failure paths.
    void RaiseTreeUpdate() override { ++treeUpdates; }
    void LowerTreeUpdate() override { --treeUpdates; }
    void TreeChanged() override { log.push_back("tree changed"); }
    IHandoverFiles& Files() override { return *files; }
    IFileQuestions& FileQuestions() override { return questions; }
};

// The log entry ChangeState writes when the window is shown. These tests rely on MainState::Window
// converting to 2.
constexpr std::string_view kStateWindow = "state 2";

class HandoverProcessingTest : public test::FilesTest {
protected:
    // The tree of every test: Folder\Macro, Folder\Sub\Deep, a macro Plain and a text macro "Text"
    // in the root.
    void Fill(CRootMacro& root) {
        // The root's children end up in the order Folder, Plain, Text.
        // RunMacroHonoursTheWindowTitleFilter relies on this when it takes children[1] as Plain.
        CMenuMacro* folder = AddFolder(root, "Folder");
        AddText(*folder, "Macro", "m");
        AddText(*AddFolder(*folder, "Sub"), "Deep", "d");
        AddText(root, "Plain", "p");
        // Text is no folder, so any path going through it, such as "Text\Macro", must find
        // nothing.
        AddText(root, "Text", "t");
    }
};

// Each case uses a fresh host starting in the tray, so the expected log is exactly one run entry
// or nothing. Running a macro never adds a state entry or a message here.
TEST_F(HandoverProcessingTest, RunMacroFindsTheMacroByItsPath) {
    struct Case {
        std::string path;
        std::optional<std::string> runs;
    };
    const Case cases[] = {
        {"Folder\\Macro", "Macro"},
        {"Plain", "Plain"},
        {"Folder\\Sub\\Deep", "Deep"},
        {"Folder", "Folder"},            // a folder is a macro too (its popup or sequence)
        {"folder\\macro", std::nullopt}, // names are compared exactly
        {"Text\\Macro", std::nullopt},   // a first part that is no folder finds nothing
        {"Macro", std::nullopt},         // not in the root
        {"Folder\\", std::nullopt},
        {"", std::nullopt}, // the root is no macro to run
    };
    for (const Case& c : cases) {
        RecordingHost host(MainState::Tray);
        Fill(host.root);
        // The fields are the code, the macro path and two strings that running ignores.
        ProcessHandoverRequest({kHandoverRunMacro, c.path, "", ""}, host);
        EXPECT_EQ(host.log, c.runs ? Log{"run " + *c.runs} : Log{}) << c.path;
    }
}

// The foreground title is fixed at "Untitled - Editor". Plain only runs for listed titles, so it
// runs once its list holds a word found within that title; an exact match of the whole title is
// not needed.
TEST_F(HandoverProcessingTest, RunMacroHonoursTheWindowTitleFilter) {
    class Foreground final : public IForegroundWindow {
    public:
        std::optional<std::string> Title() override { return "Untitled - Editor"; }
    } foreground;
    MacroState().foreground = &foreground;
    RecordingHost host(MainState::Tray);
    Fill(host.root);
    // Index 1 is Plain, following the order in which Fill adds the root's children.
    CMacro* plain = host.root.children[1].get();
    plain->filterMode = kFilterOnlyListed;
    plain->filterList = "Mail";
    ProcessHandoverRequest({kHandoverRunMacro, "Plain", "", ""}, host);
    // A run refused by the filter leaves no entry at all, not even a message.
    EXPECT_EQ(host.log, Log{});
    plain->filterList = "Editor";
    ProcessHandoverRequest({kHandoverRunMacro, "Plain", "", ""}, host);
    EXPECT_EQ(host.log, Log{"run Plain"});
}

// The third string holds one letter per policy, with case ignored: "oAc" gives Replace, Add,
// Untouched and "NnO" gives Keep, Keep, Replace. Unknown letters give Ask, a fourth letter is
// ignored and the empty string means Ask everywhere, while one or two letters are refused.
TEST_F(HandoverProcessingTest, RestoreTurnsTheLettersIntoPolicies) {
    using P = MergePolicy;
    struct Case {
        std::string letters;
        std::optional<RestorePolicies> policies; // none: message 10248 and no restore
    };
    const Case cases[] = {
        {"", RestorePolicies{P::Ask, P::Ask, P::Ask}},
        {"oAc", RestorePolicies{P::Replace, P::Add, P::Untouched}},
        {"NnO", RestorePolicies{P::Keep, P::Keep, P::Replace}},
        {"xyz", RestorePolicies{P::Ask, P::Ask, P::Ask}},
        {"oanX", RestorePolicies{P::Replace, P::Add, P::Keep}},
        {"oa", std::nullopt},
        {"o", std::nullopt},
    };
    for (const Case& c : cases) {
        RecordingHost host(MainState::Tray);
        // The host starts in the tray and no expected log holds a state entry, so a restore does
        // not show the window.
        ProcessHandoverRequest({kHandoverRestore, "C:\\b.kvbackup", c.letters, ""}, host);
        if (c.policies) {
            EXPECT_EQ(host.recordingFiles.restorePolicies, c.policies) << c.letters;
            // "(updating)" shows the restore ran with the update count raised, and "tree changed"
            // comes after it.
            EXPECT_EQ(host.log, (Log{"restore C:\\b.kvbackup (updating)", "tree changed"})) << c.letters;
        } else {
            EXPECT_EQ(host.recordingFiles.restorePolicies, std::nullopt) << c.letters;
            EXPECT_EQ(host.log, Log{"message 10248"}) << c.letters;
        }
        // The count is back at zero whether the restore ran or was refused.
        EXPECT_EQ(host.treeUpdates, 0) << c.letters;
    }
}

// With RestoreOutcome::Failed no "tree changed" is logged, yet the update count is still lowered.
TEST_F(HandoverProcessingTest, ARestoreThatReadNothingLeavesTheTreeViewAlone) {
    RecordingHost host(MainState::Window);
    host.recordingFiles.restoreOutcome = RestoreOutcome::Failed;
    ProcessHandoverRequest({kHandoverRestore, "x.kvbackup", "", ""}, host);
    EXPECT_EQ(host.log, Log{"restore x.kvbackup (updating)"});
    EXPECT_EQ(host.treeUpdates, 0);
}

// Import takes a single letter with case ignored: o gives Replace, n gives Keep and a gives Add.
// "c", unknown letters, the empty string and two letters all give Ask, unlike restore, where "c"
// gave Untouched.
TEST_F(HandoverProcessingTest, ImportTurnsTheLetterIntoAPolicyAndShowsTheWindowFirst) {
    using P = MergePolicy;
    struct Case {
        std::string letter;
        P policy;
    };
    const Case cases[] = {
        {"o", P::Replace}, {"O", P::Replace}, {"n", P::Keep}, {"N", P::Keep}, {"a", P::Add},
        {"A", P::Add},     {"c", P::Ask},     {"x", P::Ask},  {"", P::Ask},   {"oa", P::Ask},
    };
    for (const Case& c : cases) {
        // Every letter is tried from both states, which pins down when the window is shown.
        for (const MainState start : {MainState::Tray, MainState::Window}) {
            RecordingHost host(start);
            ProcessHandoverRequest({kHandoverImport, "C:\\My Macros\\a b.kvm", c.letter, ""}, host);
            EXPECT_EQ(host.recordingFiles.importPolicy, c.policy) << c.letter;
            Log expected{"import C:\\My Macros\\a b.kvm (updating)", "tree changed"};
            if (start == MainState::Tray) {
                // From the tray the window is shown before the import. From the window no state
                // entry appears.
                expected.insert(expected.begin(), std::string(kStateWindow));
            }
            EXPECT_EQ(host.log, expected) << c.letter;
            EXPECT_EQ(host.treeUpdates, 0);
        }
    }
}

// An import that reports false logs no "tree changed" and shows no message through the host.
TEST_F(HandoverProcessingTest, AnImportThatCouldNotReadTheFileChangesNoTree) {
    RecordingHost host(MainState::Window);
    host.recordingFiles.importRead = false;
    ProcessHandoverRequest({kHandoverImport, "missing.kvm", "o", ""}, host);
    EXPECT_EQ(host.log, Log{"import missing.kvm (updating)"});
}

// The entry has no "(updating)" and no "tree changed" follows it. So a backup runs without raising
// the count, leaves the tree view alone and leaves the window in the tray.
TEST_F(HandoverProcessingTest, BackupWritesTheNamedFile) {
    RecordingHost host(MainState::Tray);
    ProcessHandoverRequest({kHandoverBackup, "D:\\x.kvbackup", "", ""}, host);
    EXPECT_EQ(host.log, Log{"backup D:\\x.kvbackup"});
}

// The second string names the macro and the third the file. An empty path exports the whole tree,
// a nested path passes its last macro, and no case shows the window.
TEST_F(HandoverProcessingTest, ExportNamesTheTreeOrOneMacro) {
    struct Case {
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {"", "export out.kvm tree (updating)"},
        {"Folder", "export out.kvm single Folder (updating)"},
        {"Folder\\Sub\\Deep", "export out.kvm single Deep (updating)"},
        {"Plain", "export out.kvm single Plain (updating)"},
    };
    for (const Case& c : cases) {
        RecordingHost host(MainState::Tray);
        Fill(host.root);
        ProcessHandoverRequest({kHandoverExport, c.path, "out.kvm", ""}, host);
        EXPECT_EQ(host.log, Log{c.expected}) << c.path;
        EXPECT_EQ(host.treeUpdates, 0);
    }
}

// Each path finds nothing: Nothing is no child of Folder, Text is no folder, and "plain" differs
// from "Plain" in case. From the tray the window is shown first and message 10032 then carries the
// path as its insert; an already shown window only gets the message.
TEST_F(HandoverProcessingTest, ExportOfAMissingMacroShowsTheWindowAndNamesThePath) {
    for (const char* text : {"Folder\\Nothing", "Text\\Macro", "plain"}) {
        const std::string path = text;
        RecordingHost host(MainState::Tray);
        Fill(host.root);
        ProcessHandoverRequest({kHandoverExport, path, "out.kvm", ""}, host);
        EXPECT_EQ(host.log, (Log{std::string(kStateWindow), "message 10032 " + path})) << path;

        RecordingHost shown(MainState::Window);
        Fill(shown.root);
        ProcessHandoverRequest({kHandoverExport, path, "out.kvm", ""}, shown);
        EXPECT_EQ(shown.log, Log{"message 10032 " + path}) << path;
    }
}

// None of these codes reaches the host, even with all three strings filled: there is no log entry
// and the state stays at Tray.
TEST_F(HandoverProcessingTest, NewMacroAndUnknownCodesAreDropped) {
    for (const uint8_t code : {0, 1, 2, 3, 4, 5, 6, 0x7F, 0xF9, 0xFD}) {
        RecordingHost host(MainState::Tray);
        Fill(host.root);
        ProcessHandoverRequest({code, "Folder", "Plain", "text"}, host);
        EXPECT_EQ(host.log, Log{}) << static_cast<int>(code);
        EXPECT_EQ(host.state, MainState::Tray);
    }
}

// The export of one macro through the real file operations, over the memory file system.
class SingleExportTest : public HandoverProcessingTest {
protected:
    // Returns default-constructed values for both queries.
    class NoStorages final : public IHandoverStorages {
    public:
        BackupSource BackupSourceNow() override { return {}; }
        RestoreTarget RestoreTargetNow() override { return {}; }
    };
    // Returns a fixed time, so the files the real HandoverFiles writes do not depend on when the
    // test runs.
    class FixedClock final : public IClock {
    public:
        EventTime Now() const override { return {2024, 5, 6, 7, 8}; }
    };

    // The base SetUp runs first. Then the host's Files() is switched to the real operations over
    // the memory file system, and the tree's shape is stored in before for ExpectTreeWhole.
    void SetUp() override {
        HandoverProcessingTest::SetUp();
        Fill(host.root);
        host.files = &files;
        before = test::Shape(host.root);
    }

    // The user's tree as it was, every macro still under its own parent.
    void ExpectTreeWhole() {
        // Besides the shape, every child's parent pointer is checked against its folder, which the
        // shape string alone would not reveal.
        EXPECT_EQ(test::Shape(host.root), before);
        ForEachMacro(host.root, [&](CMacro& macro) {
            if (auto* menu = DynamicDowncast<CMenuMacro>(&macro)) {
                for (auto& child : menu->children) {
                    EXPECT_EQ(child->parent, menu) << child->name;
                }
            }
        });
    }

    // Members are built in declaration order, and fileSystem and files are built from the members
    // declared before them, so this order must stay.
    FaultPlan plan;
    MemoryFileSystem fileSystem{plan};
    FixedClock clock;
    NoStorages storages;
    HandoverFiles files{fileSystem, clock, WriterVersion{4, 2, 7}, storages};
    RecordingHost host{MainState::Tray};
    std::string before;
};

// On success the exported folder keeps its parent and place, no question is asked and nothing is
// logged. The file holds only that folder.
TEST_F(SingleExportTest, WritesJustThatMacroAndLeavesTheTreeWhole) {
    CMacro* sub = FindByPath(host.root, "Folder\\Sub");
    ASSERT_NE(sub, nullptr);
    CMenuMacro* const folder = sub->parent;

    ProcessHandoverRequest({kHandoverExport, "Folder\\Sub", "C:\\out dir\\one.kvm", ""}, host);

    ExpectTreeWhole();
    EXPECT_EQ(sub->parent, folder);
    EXPECT_EQ(FindByPath(host.root, "Folder\\Sub"), sub);
    EXPECT_EQ(host.treeUpdates, 0);
    EXPECT_TRUE(host.questions.shown.empty());
    EXPECT_EQ(host.log, Log{}) << "a successful export keeps the window in the tray";
    ASSERT_EQ(fileSystem.files.count("C:\\out dir\\one.kvm"), 1u);
    std::optional<ExchangeContents> written = ReadExchangeFile(fileSystem.files["C:\\out dir\\one.kvm"]);
    ASSERT_TRUE(written);
    // The written file's root is Sub itself, with its child Deep holding "d". Folder, above it, is
    // not written.
    EXPECT_EQ(test::Shape(*written->root), "Sub[Deep=d]");
}

// The memory file system is set to fail at its operation numbered 1, so the export's write fails.
TEST_F(SingleExportTest, AFailedWriteShowsItsMessageInTheWindowAndStillRestoresTheParent) {
    plan.mode = FaultPlan::Mode::Fail;
    plan.at = 1;
    CMacro* macro = FindByPath(host.root, "Folder\\Macro");
    ASSERT_NE(macro, nullptr);
    CMenuMacro* const folder = macro->parent;

    ProcessHandoverRequest({kHandoverExport, "Folder\\Macro", "C:\\one.kvm", ""}, host);

    ExpectTreeWhole();
    EXPECT_EQ(macro->parent, folder);
    // The window is shown, but the failure message goes through FileQuestions rather than
    // ShowMessage, so the log holds only the state entry.
    EXPECT_EQ(host.log, Log{std::string(kStateWindow)}) << "the window is shown before the message";
    EXPECT_EQ(host.questions.shown, std::vector<uint32_t>{file_messages::kExportFailed});
    EXPECT_EQ(host.treeUpdates, 0);
}

// Export reads its file name from the third string and the other operations read theirs from the
// second. Each empty name reaches the real operations, which answer with their own failure message
// through FileQuestions and write nothing.
TEST_F(SingleExportTest, ARequestWithoutFileNameFailsWithTheOperationsMessage) {
    struct Case {
        HandoverRequest request;
        uint32_t message;
    };
    const Case cases[] = {
        {{kHandoverExport, "Plain", "", ""}, file_messages::kExportFailed},
        {{kHandoverExport, "", "", ""}, file_messages::kExportFailed},
        {{kHandoverImport, "", "o", ""}, file_messages::kImportFailed},
        {{kHandoverBackup, "", "", ""}, file_messages::kBackupFailed},
        {{kHandoverRestore, "", "", ""}, file_messages::kRestoreFailed},
    };
    for (const Case& c : cases) {
        // One host serves all cases, so the shown messages are cleared before each request.
        host.questions.shown.clear();
        ProcessHandoverRequest(c.request, host);
        EXPECT_EQ(host.questions.shown, std::vector<uint32_t>{c.message}) << static_cast<int>(c.request.code);
        EXPECT_TRUE(fileSystem.files.empty()) << static_cast<int>(c.request.code);
        ExpectTreeWhole();
    }
}

// free is a gate that passes, and every other case changes one or two of its fields, so each false
// result comes from the fields that case changes.
TEST(HandoverGateTest, ActsOnlyWhenTheMainWindowIsFree) {
    const HandoverGate free{true, 0, MainState::Tray, true, false, false};
    struct Case {
        const char* what;
        HandoverGate gate;
        bool may;
    };
    // Copies free, lets the callable edit the copy in place and returns the copy, so free itself
    // never changes.
    auto with = [&](auto change) {
        HandoverGate gate = free;
        change(gate);
        return gate;
    };
    const Case cases[] = {
        {"tray, free", free, true},
        {"window, enabled", with([](HandoverGate& g) { g.state = MainState::Window; }), true},
        {"nothing pending", with([](HandoverGate& g) { g.pending = false; }), false},
        {"busy", with([](HandoverGate& g) { g.busyCount = 1; }), false},
        {"window under a modal dialog", with([](HandoverGate& g) {
             g.state = MainState::Window;
             g.windowEnabled = false;
         }),
         false},
        {"tray under a modal dialog", with([](HandoverGate& g) { g.windowEnabled = false; }), false},
        {"playback", with([](HandoverGate& g) { g.state = MainState::Playback; }), false},
        {"recording", with([](HandoverGate& g) { g.state = MainState::Recording; }), false},
        {"not yet initialised", with([](HandoverGate& g) { g.state = MainState::None; }), false},
        {"a hotkey's macro runs", with([](HandoverGate& g) { g.hotkeyInProgress = true; }), false},
        {"a timer tick runs", with([](HandoverGate& g) { g.timerTickInProgress = true; }), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MayProcessHandover(c.gate), c.may) << c.what;
    }
}

} // namespace
} // namespace kv
