// Restore from a backup: the three policies from letters, the questions, the identifier record for
// events, connected and disconnected storages, the settings taken over, and damaged files.

#include "files_test_support.h"

#include "shell/files/file_operations.h"
#include "shell/files/memory_file_system.h"

#include <gtest/gtest.h>

namespace kv::test {
namespace {

// Fixture for restoring a backup into a program that already has its own data. Every test starts
// from the same backup: T, F holding a, and N in the local slot, and C in the last slot. The
// program starts with T holding "mine", which has an event on day 20, and X in the common storage.
class RestoreTest : public FilesTest {
protected:
    // The backup's trees, events and settings are locals that end with SetUp. Only the bytes kept
    // in `backup` and in the file "b.kvbackup" outlive it, so the later tests can only reach the
    // backup's content through restoring.
    void SetUp() override {
        FilesTest::SetUp();
        // The backup: T (text "file"), folder F with a, N (new); events for T and a.
        CRootMacro fileLocal;
        fileT = AddText(fileLocal, "T", "file")->guid;
        CMenuMacro* folder = AddFolder(fileLocal, "F");
        fileA = AddText(*folder, "a", "file-a")->guid;
        AddText(fileLocal, "N", "new");
        CRootMacro fileCommon;
        AddText(fileCommon, "C", "file-common");
        const TimerEventArray localEvents{OnceFor(fileT, 1), OnceFor(fileA, 2)};
        BackupSource source;
        // The middle slot is null, so the backup carries no tree and no events for it.
        source.roots = {&fileLocal, nullptr, &fileCommon};
        source.events = {&localEvents, nullptr, nullptr};
        Settings written;
        written.serverAddress = "old.example";
        written.noteFlags = 5;
        source.settings = &written;
        // The bytes are kept in `backup` as well as in the file, so that the damaged-file test can
        // cut them at many lengths.
        backup = WriteBackupFile(source, BackupStamp{});
        files.files["b.kvbackup"] = backup;

        // The program: T (text "mine") with an event of its own, and the common storage with X.
        mineT = AddText(local, "T", "mine")->guid;
        // Day 20 marks the program's own event, set apart from the file's days 1 and 2, so
        // EventDays shows which events survived a restore.
        localEvents_.push_back(OnceFor(mineT, 20));
        AddText(common, "X", "server");
        settings.serverAddress = "old.example";
        // A digest is stored so the tests can see whether a restore keeps it or clears it.
        settings.passwordDigest.fill(7);
        // Counts the calls to the callback. A restore that succeeds is expected to make one call,
        // and a cancelled, refused or failed restore none.
        target.settingsRestored = [this] { ++settingsRestored; };
        target.local = {&local, &localEvents_, nullptr};
        target.servers[0] = {&personal, &personalEvents, nullptr};
        target.servers[1] = {&common, &commonEvents, nullptr};
        target.settings = &settings;
    }

    // Always restores "b.kvbackup" into the fixture's target with the scripted answers. The
    // letters choose the policies, and an empty string makes the restore ask instead.
    RestoreOutcome Restore(std::string_view letters) {
        return RestoreBackup(files, "b.kvbackup", letters, target, questions, kToday);
    }

    // Returns the start days in the order the events are stored. It also fails the test if any
    // event names a macro missing from `local`, so use it only on `localEvents_`.
    std::vector<int> EventDays(const TimerEventArray& events) {
        std::vector<int> days;
        for (const CTimerEvent& e : events) {
            days.push_back(e.start.day);
            EXPECT_NE(local.FindByGuid(e.macro), nullptr) << "event of a missing macro";
        }
        return days;
    }

    FaultPlan plan;
    // Declared after `plan` because it takes `plan` at construction, and members are built in the
    // order they are declared.
    MemoryFileSystem files{plan};
    std::vector<uint8_t> backup;
    MacroGuid fileT, fileA, mineT;
    CRootMacro local, personal, common;
    TimerEventArray localEvents_, personalEvents, commonEvents;
    Settings settings;
    int settingsRestored = 0;
    RestoreTarget target;
    ScriptedQuestions questions;
};

TEST_F(RestoreTest, LettersOAcReplaceConflictsMergeTheLocalStorageAndLeaveTheCommonOne) {
    target.connected = true;
    EXPECT_EQ(Restore("oAc"), RestoreOutcome::Restored);
    EXPECT_EQ(Shape(local), "T=file,F[a=file-a],N=new");
    EXPECT_EQ(Shape(common), "X=server");
    EXPECT_TRUE(questions.asked.empty());
    EXPECT_TRUE(questions.conflicts.empty());
    // The own event of the replaced T is gone with it; the file's events follow the new identifiers.
    EXPECT_EQ(EventDays(localEvents_), (std::vector<int>{1, 2}));
    EXPECT_EQ(localEvents_[0].macro, local.children[0]->guid);
    EXPECT_NE(localEvents_[0].macro, fileT);
    EXPECT_EQ(settingsRestored, 1);
    EXPECT_TRUE(settings.changed);
}

TEST_F(RestoreTest, LettersOOOReplaceEverythingWithoutAsking) {
    target.connected = true;
    EXPECT_EQ(Restore("OOO"), RestoreOutcome::Restored);
    EXPECT_EQ(Shape(local), "T=file,F[a=file-a],N=new");
    EXPECT_EQ(Shape(common), "C=file-common");
    EXPECT_TRUE(questions.asked.empty());
    // The tree was taken over unchanged: the events keep naming the file's identifiers.
    EXPECT_EQ(EventDays(localEvents_), (std::vector<int>{1, 2}));
    // With O the tree is taken over unchanged, so the identifiers written in the file stay valid.
    EXPECT_EQ(localEvents_[0].macro, fileT);
    EXPECT_EQ(localEvents_[1].macro, fileA);
}

TEST_F(RestoreTest, LettersNNNKeepWhatExistsAndAddTheRest) {
    target.connected = true;
    EXPECT_EQ(Restore("NNN"), RestoreOutcome::Restored);
    EXPECT_EQ(Shape(local), "T=mine,F[a=file-a],N=new");
    EXPECT_EQ(Shape(common), "X=server,C=file-common");
    EXPECT_TRUE(questions.asked.empty());
    // The file's event for T follows the kept T; a's follows the added a.
    EXPECT_EQ(EventDays(localEvents_), (std::vector<int>{20, 1, 2}));
    EXPECT_EQ(localEvents_[1].macro, mineT);
}

TEST_F(RestoreTest, EmptyLettersAskForTheLocalStorageTheCommonStorageAndEachConflict) {
    target.connected = true;
    // Both yes/no questions are answered No. The single conflict, T against T, is answered with
    // add, which keeps both copies, the program's first.
    questions.yesNoAnswers = {YesNoCancel::No, YesNoCancel::No};
    questions.conflictAnswers = {ConflictAnswer{kAnswerAdd, false}};
    EXPECT_EQ(Restore(""), RestoreOutcome::Restored);
    // The two yes/no questions in the order they were asked. The conflict question is recorded in
    // `conflicts`, not here.
    EXPECT_EQ(questions.asked, (std::vector<uint32_t>{10245, 10247}));
    EXPECT_EQ(Shape(local), "T=mine,T=file,F[a=file-a],N=new");
    EXPECT_EQ(Shape(common), "X=server,C=file-common");
}

TEST_F(RestoreTest, CancelAtTheFirstQuestionChangesNothing) {
    questions.yesNoAnswers = {YesNoCancel::Cancel};
    // The cancel comes before any change, so the tree, the events, the settings and the callback
    // are all left untouched.
    EXPECT_EQ(Restore(""), RestoreOutcome::Cancelled);
    EXPECT_EQ(Shape(local), "T=mine");
    EXPECT_EQ(EventDays(localEvents_), std::vector<int>{20});
    EXPECT_EQ(settingsRestored, 0);
    EXPECT_FALSE(settings.changed);
}

TEST_F(RestoreTest, YesAtTheFirstQuestionReplacesTheLocalTree) {
    questions.yesNoAnswers = {YesNoCancel::Yes};
    EXPECT_EQ(Restore(""), RestoreOutcome::Restored);
    EXPECT_EQ(Shape(local), "T=file,F[a=file-a],N=new");
    EXPECT_EQ(EventDays(localEvents_), (std::vector<int>{1, 2}));
}

TEST_F(RestoreTest, TooFewLettersShowTheirMessageAndRestoreNothing) {
    // Two letters are fewer than the three the other tests pass. The restore only shows one
    // message, asks nothing and restores nothing.
    EXPECT_EQ(Restore("ab"), RestoreOutcome::BadLetters);
    EXPECT_EQ(questions.shown, std::vector<uint32_t>{10248});
    EXPECT_EQ(Shape(local), "T=mine");
    EXPECT_EQ(settingsRestored, 0);
    EXPECT_FALSE(settings.changed);
}

TEST_F(RestoreTest, AnEmptyProgramIsReplacedWithoutAsking) {
    // With no macros there is nothing to lose, so an empty answer list is enough: no question is
    // asked.
    local.children.clear();
    localEvents_.clear();
    EXPECT_EQ(Restore(""), RestoreOutcome::Restored);
    EXPECT_TRUE(questions.asked.empty());
    EXPECT_EQ(Shape(local), "T=file,F[a=file-a],N=new");
}

TEST_F(RestoreTest, WithoutAConnectionTheServerStoragesAreReadButLeftAlone) {
    target.connected = false;
    // Even with the O letters, the common storage keeps X because there is no connection. The
    // local storage is still replaced.
    EXPECT_EQ(Restore("OOO"), RestoreOutcome::Restored);
    EXPECT_EQ(Shape(local), "T=file,F[a=file-a],N=new");
    EXPECT_EQ(Shape(common), "X=server");
    // The settings after the three blocks were read from the right bytes.
    EXPECT_EQ(settingsRestored, 1);
    // The written value 5 arrives only if the three storage blocks before the settings were read
    // to their exact ends.
    EXPECT_EQ(settings.noteFlags, 5u);
    EXPECT_EQ(settings.serverAddress, "old.example");
}

TEST_F(RestoreTest, ABackupWrittenWhileDisconnectedRestores) {
    CRootMacro source;
    const MacroGuid id = AddText(source, "only", "local")->guid;
    const TimerEventArray events{OnceFor(id, 7)};
    BackupSource written;
    written.roots = {&source, nullptr, nullptr};
    written.events = {&events, nullptr, nullptr};
    Settings writtenSettings;
    writtenSettings.greedyMode = 0;
    writtenSettings.serverAddress = "old.example";
    written.settings = &writtenSettings;
    files.files["d.kvbackup"] = WriteBackupFile(written, BackupStamp{});
    target.connected = true;
    EXPECT_EQ(RestoreBackup(files, "d.kvbackup", "OOO", target, questions, kToday), RestoreOutcome::Restored);
    EXPECT_EQ(Shape(local), "only=local");
    EXPECT_EQ(EventDays(localEvents_), std::vector<int>{7});
    // The backup's last slot was null, and O replaced the connected common storage, so X is gone
    // and the storage is empty.
    EXPECT_EQ(Shape(common), "");
    EXPECT_EQ(settings.greedyMode, 0u);
    EXPECT_TRUE(settings.HasPasswordDigest()) << "same server: the remembered password stays";
}

TEST_F(RestoreTest, AnotherServerClearsTheRememberedPassword) {
    settings.serverAddress = "mine.example";
    EXPECT_EQ(Restore("OOO"), RestoreOutcome::Restored);
    // The file's address differs from the program's, so the remembered digest is dropped along
    // with the address change.
    EXPECT_FALSE(settings.HasPasswordDigest());
    EXPECT_EQ(settings.serverAddress, "old.example");
}

TEST_F(RestoreTest, ADamagedBackupChangesNothingWhereverItIsCut) {
    // Tries every length from 0 up to just below the full size, in steps of 7. For 50 bytes that
    // is 0, 7, … 49, so the whole file is never offered. Clearing `shown` each round makes the
    // check cover one attempt at a time.
    for (size_t size = 0; size < backup.size(); size += 7) {
        files.files["cut.kvbackup"] =
            std::vector<uint8_t>(backup.begin(), backup.begin() + static_cast<std::ptrdiff_t>(size));
        questions.shown.clear();
        EXPECT_EQ(RestoreBackup(files, "cut.kvbackup", "OOO", target, questions, kToday),
                  RestoreOutcome::Failed);
        EXPECT_EQ(questions.shown, std::vector<uint32_t>{10244});
    }
    // Checked after all the attempts, so none of them may have changed anything.
    EXPECT_EQ(Shape(local), "T=mine");
    EXPECT_EQ(EventDays(localEvents_), std::vector<int>{20});
    EXPECT_EQ(settingsRestored, 0);
    EXPECT_FALSE(settings.changed);
}

TEST_F(RestoreTest, RestoringTheSameBackupTwiceDoesNotDoubleTheEvents) {
    EXPECT_EQ(Restore("NNA"), RestoreOutcome::Restored);
    const size_t once = localEvents_.size();
    // The second restore meets the same identifiers again and must not add the file's events a
    // second time.
    EXPECT_EQ(Restore("NNA"), RestoreOutcome::Restored);
    EXPECT_EQ(localEvents_.size(), once);
}

} // namespace
} // namespace kv::test
