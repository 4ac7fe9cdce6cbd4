// Handed-over file requests on the real file system: an export of one folder to a path with blanks,
// its import into another tree, and a backup restored into an empty program.

#include "shell/handover/handover_files_win.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "macros/macro_kinds.h"
#include "macros/macro_process.h"
#include "macros/macro_tree.h"
#include "scheduler/macro_model.h"
#include "shell/files/files_win_test_support.h"

namespace kv_test {
namespace {

using kv::CRootMacro;
using kv::HandoverRequest;

// Stands in for the user's answers: a conflict gets a default-constructed answer, a yes/no/cancel
// question is always cancelled, and each message shown is recorded by its string id.
class RecordedQuestions final : public kv::IFileQuestions {
public:
    // Program::ShowMessage appends here too, so an empty vector means neither message path was
    // taken.
    std::vector<uint32_t> shown;
    kv::ConflictAnswer AskConflict(const kv::ConflictQuestion&) override { return {}; }
    kv::YesNoCancel AskYesNoCancel(uint32_t) override { return kv::YesNoCancel::Cancel; }
    void ShowMessage(uint32_t stringId) override { shown.push_back(stringId); }
};

// One program: its tree, events and the real file side; the window stays shown.
class Program final : public kv::IHandoverHost, public kv::IHandoverStorages {
public:
    CRootMacro root;
    kv::TimerEventArray events;
    RecordedQuestions questions;
    // Declared after root, events and questions, so those members are already constructed when the
    // file side is built with this program as its storage provider.
    kv::HandoverFilesWin files{kv::WriterVersion{4, 2, 9}, *this};
    // Counts TreeChanged calls; the import and restore tests expect exactly one per request.
    int treeChanges = 0;

    kv::MainState State() const override { return kv::MainState::Window; }
    void ChangeState(kv::MainState) override {}
    CRootMacro& LocalRoot() override { return root; }
    void RunMacro(kv::CMacro&) override {}
    void ShowMessage(uint32_t stringId, std::span<const std::string>) override {
        questions.shown.push_back(stringId);
    }
    void RaiseTreeUpdate() override {}
    void LowerTreeUpdate() override {}
    void TreeChanged() override { ++treeChanges; }
    kv::IHandoverFiles& Files() override { return files; }
    kv::IFileQuestions& FileQuestions() override { return questions; }

    // Only the first of the three slots is filled, so a backup holds this program's root and
    // events alone.
    kv::BackupSource BackupSourceNow() override {
        kv::BackupSource source;
        source.roots = {&root, nullptr, nullptr};
        source.events = {&events, nullptr, nullptr};
        return source;
    }
    // The restore lands in the local slot, with the root and events of this program.
    kv::RestoreTarget RestoreTargetNow() override {
        kv::RestoreTarget target;
        target.local = {&root, &events, nullptr};
        return target;
    }
};

// Names of the tree's macros, folders with their children in brackets.
std::string Names(const kv::CMenuMacro& folder) {
    // Builds the list depth first; the source tree from SetUp reads "Folder[Macro],Plain", and an
    // empty folder would read "Name[]".
    std::string text;
    for (const auto& child : folder.children) {
        text += (text.empty() ? "" : ",") + child->name;
        if (const auto* menu = kv::DynamicDowncast<kv::CMenuMacro>(child.get())) {
            text += "[" + Names(*menu) + "]";
        }
    }
    return text;
}

class HandoverFilesWinTest : public ::testing::Test {
protected:
    // Classes are registered and the scheduler connected before any macro is made; with
    // guidsPresent set, each macro gets its own guid. Only the source gets a tree, so the target
    // starts empty and its result shows exactly what arrived.
    void SetUp() override {
        kv::RegisterMacroClasses();
        kv::ConnectSchedulerToMacroModel();
        kv::MacroState().guidsPresent = true;
        auto folder = std::make_unique<kv::CMenuMacro>();
        folder->name = "Folder";
        folder->guid = kv::NewMacroGuid();
        auto macro = std::make_unique<kv::CPasteMacro>();
        macro->name = "Macro";
        macro->text = "typed";
        macro->guid = kv::NewMacroGuid();
        folder->AddChild(std::move(macro));
        source.root.AddChild(std::move(folder));
        auto plain = std::make_unique<kv::CPasteMacro>();
        plain->name = "Plain";
        plain->guid = kv::NewMacroGuid();
        source.root.AddChild(std::move(plain));
    }

    // Declared before both programs, so it is destroyed after them.
    ScratchFolder scratch;
    Program source;
    Program target;
};

TEST_F(HandoverFilesWinTest, AnExportedFolderImportsIntoAnotherProgram) {
    const std::string file = scratch.Path() + "my exported macros.kvm";
    // The request names the folder by its path in the tree and the target file; nothing in it
    // removes the folder from the source.
    kv::ProcessHandoverRequest({kv::kHandoverExport, "Folder", file, ""}, source);
    EXPECT_TRUE(source.questions.shown.empty());
    EXPECT_EQ(Names(source.root), "Folder[Macro],Plain") << "the exported folder stays where it was";

    // The imported file comes first here, with "o" as the second field.
    kv::ProcessHandoverRequest({kv::kHandoverImport, file, "o", ""}, target);
    EXPECT_TRUE(target.questions.shown.empty());
    EXPECT_EQ(Names(target.root), "Folder[Macro]");
    EXPECT_EQ(target.treeChanges, 1);
}

TEST_F(HandoverFilesWinTest, ABackupRestoresIntoAnEmptyProgram) {
    const std::string file = scratch.Path() + "all of it.kvbackup";
    kv::ProcessHandoverRequest({kv::kHandoverBackup, file, "", ""}, source);
    EXPECT_TRUE(source.questions.shown.empty());

    kv::ProcessHandoverRequest({kv::kHandoverRestore, file, "", ""}, target);
    EXPECT_TRUE(target.questions.shown.empty());
    EXPECT_EQ(Names(target.root), "Folder[Macro],Plain");
    EXPECT_EQ(target.treeChanges, 1);
}

TEST_F(HandoverFilesWinTest, AFileThatCannotBeWrittenShowsTheExportMessage) {
    // The subfolder does not exist under the scratch folder, so the file cannot be created;
    // exactly one message is expected and the tree is left as it was.
    const std::string file = scratch.Path() + "no such folder\\out.kvm";
    kv::ProcessHandoverRequest({kv::kHandoverExport, "Plain", file, ""}, source);
    EXPECT_EQ(source.questions.shown, std::vector<uint32_t>{kv::file_messages::kExportFailed});
    EXPECT_EQ(Names(source.root), "Folder[Macro],Plain");
}

} // namespace
} // namespace kv_test
