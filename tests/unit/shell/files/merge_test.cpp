// The merge of an incoming tree into a folder: the decision table over match, kind, policy (with
// "for all"), leaf or folder, and the identifier record and link re-pointing that follow from it.

#include "files_test_support.h"

#include "shell/files/merge.h"

#include <gtest/gtest.h>

namespace kv::test {
namespace {

// Each test starts with local as "T=old,F[a=old-a]" and an empty incoming root that the test
// fills.
class MergeTest : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        existingText = AddText(local, "T", "old");
        existingFolder = AddFolder(local, "F");
        existingInner = AddText(*existingFolder, "a", "old-a");
        existingTextId = existingText->guid;
        existingFolderId = existingFolder->guid;
    }

    // Merge takes the policy by reference and can change it when a "for all" answer is given.
    // Keeping it in finalPolicy lets tests read the policy the merge ended with.
    MergeOutcome Run(MergePolicy policy) {
        finalPolicy = policy;
        return Merge(incoming, local, finalPolicy, record, questions);
    }

    CRootMacro local;
    CRootMacro incoming;
    CPasteMacro* existingText = nullptr;
    CMenuMacro* existingFolder = nullptr;
    CPasteMacro* existingInner = nullptr;
    MacroGuid existingTextId;
    MacroGuid existingFolderId;
    IdentifierRecord record;
    ScriptedQuestions questions;
    MergePolicy finalPolicy = MergePolicy::Ask;
};

// Selects the incoming child for a row: text T with the same name and kind, program T with the
// same name but another kind, text U with a new name, or folder F, which matches the existing
// folder.
enum class Item { MatchingLeaf, OtherKindLeaf, NewLeaf, MatchingFolder };

struct Row {
    const char* name;
    Item item;
    MergePolicy policy;
    // The answers are queued in order, one for each question the merge is expected to ask.
    std::vector<ConflictAnswer> answers;
    const char* shape;
    MergeOutcome outcome = MergeOutcome::Completed;
};

class MergeDecisionTable : public MergeTest, public ::testing::WithParamInterface<Row> {};

TEST_P(MergeDecisionTable, GivesTheTreeOfTheRow) {
    const Row& row = GetParam();
    switch (row.item) {
    case Item::MatchingLeaf:
        AddText(incoming, "T", "new");
        break;
    case Item::OtherKindLeaf:
        AddProgram(incoming, "T", "calc.exe");
        break;
    case Item::NewLeaf:
        AddText(incoming, "U", "new");
        break;
    case Item::MatchingFolder: {
        CMenuMacro* folder = AddFolder(incoming, "F");
        folder->displayMode = kDisplaySequence;
        AddText(*folder, "a", "new-a");
        AddText(*folder, "b", "new-b");
        break;
    }
    }
    // Every row must use up its answers, so each answers list holds exactly the questions that
    // merge asks.
    questions.conflictAnswers.assign(row.answers.begin(), row.answers.end());
    EXPECT_EQ(Run(row.policy), row.outcome);
    EXPECT_EQ(Shape(local), row.shape);
    EXPECT_TRUE(questions.conflictAnswers.empty()) << "answers left unasked";
}

// The second field is the "for all" flag. kCancel carries answer 0, which the LeafAskCancel row
// shows ending the merge as Cancelled.
const ConflictAnswer kReplace{kAnswerReplace, false};
const ConflictAnswer kKeep{kAnswerKeep, false};
const ConflictAnswer kAdd{kAnswerAdd, false};
const ConflictAnswer kReplaceAll{kAnswerReplace, true};
const ConflictAnswer kCancel{0, false};

INSTANTIATE_TEST_SUITE_P(
    Rows, MergeDecisionTable,
    ::testing::Values(
        Row{"LeafReplace", Item::MatchingLeaf, MergePolicy::Replace, {}, "T=new,F[a=old-a]"},
        Row{"LeafAdd", Item::MatchingLeaf, MergePolicy::Add, {}, "T=old,F[a=old-a],T=new"},
        Row{"LeafKeep", Item::MatchingLeaf, MergePolicy::Keep, {}, "T=old,F[a=old-a]"},
        Row{"LeafAskReplace", Item::MatchingLeaf, MergePolicy::Ask, {kReplace}, "T=new,F[a=old-a]"},
        Row{"LeafAskKeep", Item::MatchingLeaf, MergePolicy::Ask, {kKeep}, "T=old,F[a=old-a]"},
        Row{"LeafAskAdd", Item::MatchingLeaf, MergePolicy::Ask, {kAdd}, "T=old,F[a=old-a],T=new"},
        Row{"LeafAskCancel",
            Item::MatchingLeaf,
            MergePolicy::Ask,
            {kCancel},
            "T=old,F[a=old-a]",
            MergeOutcome::Cancelled},
        Row{"OtherKindReplace", Item::OtherKindLeaf, MergePolicy::Replace, {}, "T=old,F[a=old-a],T!"},
        Row{"OtherKindAsk", Item::OtherKindLeaf, MergePolicy::Ask, {}, "T=old,F[a=old-a],T!"},
        Row{"NoMatchKeep", Item::NewLeaf, MergePolicy::Keep, {}, "T=old,F[a=old-a],U=new"},
        Row{"NoMatchAsk", Item::NewLeaf, MergePolicy::Ask, {}, "T=old,F[a=old-a],U=new"},
        Row{"FolderReplace", Item::MatchingFolder, MergePolicy::Replace, {}, "T=old,F[a=new-a,b=new-b]"},
        Row{"FolderKeep", Item::MatchingFolder, MergePolicy::Keep, {}, "T=old,F[a=old-a,b=new-b]"},
        Row{"FolderAdd", Item::MatchingFolder, MergePolicy::Add, {}, "T=old,F[a=old-a],F[a=new-a,b=new-b]"},
        Row{"FolderAskKeepThenReplaceInside",
            Item::MatchingFolder,
            MergePolicy::Ask,
            {kKeep, kReplace},
            "T=old,F[a=new-a,b=new-b]"},
        Row{"FolderAskReplaceForAll",
            Item::MatchingFolder,
            MergePolicy::Ask,
            {kReplaceAll},
            "T=old,F[a=new-a,b=new-b]"},
        Row{"FolderAskCancelInside",
            Item::MatchingFolder,
            MergePolicy::Ask,
            {kKeep, kCancel},
            "T=old,F[a=old-a]",
            MergeOutcome::Cancelled}),
    [](const ::testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

// The replacing macro takes the old one's place at the front, before F and the later Z, rather
// than being appended. Its identifier is new, unlike both the file's and the old one's.
TEST_F(MergeTest, ReplacedLeafTakesThePlaceWithAFreshIdentifierAndIsRecorded) {
    AddText(local, "Z", "last");
    const MacroGuid fileId = AddText(incoming, "T", "new")->guid;
    Run(MergePolicy::Replace);
    ASSERT_EQ(Shape(local), "T=new,F[a=old-a],Z=last");
    const MacroGuid now = local.children[0]->guid;
    EXPECT_NE(now, fileId);
    EXPECT_NE(now, existingTextId);
    ASSERT_NE(record.Find(fileId), nullptr);
    EXPECT_EQ(*record.Find(fileId), now);
    EXPECT_EQ(local.FindByGuid(existingTextId), nullptr);
}

// With Replace, a matching folder stays the same object in the same position and takes the
// incoming display mode, repeat count and key. The record maps the file's folder identifier to the
// folder's fresh identifier.
TEST_F(MergeTest, ReplacedFolderKeepsItsPlaceTakesThePropertiesAndGetsAFreshIdentifier) {
    AddText(local, "Z", "last");
    CMenuMacro* folder = AddFolder(incoming, "F");
    folder->displayMode = kDisplaySequence;
    folder->repeatCount = 3;
    folder->key = 0x41;
    const MacroGuid fileId = folder->guid;
    Run(MergePolicy::Replace);
    ASSERT_EQ(local.children[1].get(), existingFolder);
    EXPECT_EQ(existingFolder->displayMode, kDisplaySequence);
    EXPECT_EQ(existingFolder->repeatCount, 3u);
    EXPECT_EQ(existingFolder->key, 0x41);
    EXPECT_NE(existingFolder->guid, existingFolderId);
    ASSERT_NE(record.Find(fileId), nullptr);
    EXPECT_EQ(*record.Find(fileId), existingFolder->guid);
}

// Counts locks and commits and records dropped events. Setting `refuse` makes every lock fail.
class RecordingChanges final : public IStorageChanges {
public:
    bool refuse = false;
    std::vector<MacroGuid> dropped;
    int locks = 0;
    int commits = 0;
    bool Lock(CMacro&) override {
        ++locks;
        return !refuse;
    }
    void Commit(CMacro&) override { ++commits; }
    void DropEventsOf(const MacroGuid& macro) override { dropped.push_back(macro); }
};

// In a server storage, the replaced folder keeps its old identifier and its events are dropped
// instead. Every lock taken is matched by a commit.
TEST_F(MergeTest, InAServerStorageAReplacedFolderKeepsItsIdentifierAndDropsItsEvents) {
    AddFolder(incoming, "F");
    RecordingChanges changes;
    MergeOptions options;
    options.serverStorage = true;
    options.changes = &changes;
    MergePolicy policy = MergePolicy::Replace;
    EXPECT_EQ(Merge(incoming, local, policy, record, questions, options), MergeOutcome::Completed);
    EXPECT_EQ(existingFolder->guid, existingFolderId);
    EXPECT_EQ(changes.dropped, std::vector<MacroGuid>{existingFolderId});
    EXPECT_EQ(changes.locks, changes.commits);
    EXPECT_GT(changes.locks, 0);
}

// A failed lock ends the merge as Cancelled before the new macro U is added.
TEST_F(MergeTest, ARefusedLockCancelsTheMerge) {
    AddText(incoming, "U", "new");
    RecordingChanges changes;
    changes.refuse = true;
    MergeOptions options;
    options.serverStorage = true;
    options.changes = &changes;
    MergePolicy policy = MergePolicy::Add;
    EXPECT_EQ(Merge(incoming, local, policy, record, questions, options), MergeOutcome::Cancelled);
    EXPECT_EQ(Shape(local), "T=old,F[a=old-a]");
}

// One "for all" answer covers both conflicting T texts, so only one question is asked, and the
// policy ends as Add.
TEST_F(MergeTest, ForAllAnswersTheSecondConflictWithoutAsking) {
    AddText(incoming, "T", "new1");
    AddText(incoming, "T", "new2");
    questions.conflictAnswers = {ConflictAnswer{kAnswerAdd, true}};
    EXPECT_EQ(Run(MergePolicy::Ask), MergeOutcome::Completed);
    EXPECT_EQ(Shape(local), "T=old,F[a=old-a],T=new1,T=new2");
    EXPECT_EQ(questions.conflicts.size(), 1u);
    EXPECT_EQ(finalPolicy, MergePolicy::Add);
}

// The first question is about folder F against the local root, which is why its folder name is
// "Root". The second question is about the inner a, inside F.
TEST_F(MergeTest, TheQuestionNamesTheMacroTheFolderAndBothDescriptions) {
    local.name = "Root";
    AddText(*AddFolder(incoming, "F"), "a", "new-a");
    questions.conflictAnswers = {kKeep, kKeep};
    Run(MergePolicy::Ask);
    ASSERT_EQ(questions.conflicts.size(), 2u);
    const ConflictQuestion& inner = questions.conflicts[1];
    EXPECT_EQ(inner.macroName, "a");
    EXPECT_EQ(inner.folderName, "F");
    EXPECT_EQ(inner.existingDescription, existingInner->DescribeAction());
    EXPECT_NE(inner.existingDescription, inner.incomingDescription);
    EXPECT_EQ(questions.conflicts[0].folderName, "Root");
}

// Under Keep, each incoming identifier is recorded as pointing to the existing macro's identifier.
TEST_F(MergeTest, KeptMacrosMapToTheExistingOnes) {
    const MacroGuid fileText = AddText(incoming, "T", "new")->guid;
    const MacroGuid fileFolder = AddFolder(incoming, "F")->guid;
    Run(MergePolicy::Keep);
    ASSERT_NE(record.Find(fileText), nullptr);
    EXPECT_EQ(*record.Find(fileText), existingTextId);
    ASSERT_NE(record.Find(fileFolder), nullptr);
    EXPECT_EQ(*record.Find(fileFolder), existingFolderId);
}

// After the merge, children 3, 4 and 5 are X, L and M. L is re-pointed to X's fresh identifier, M
// keeps its target because that identifier is not among the incoming macros, and the user's own
// link keeps the file's identifier unchanged.
TEST_F(MergeTest, LinksThatComeInFollowTheirTargetsAndOldLinksStayAsTheyWere) {
    const MacroGuid target = AddText(incoming, "X", "x")->guid;
    AddLink(incoming, "L", target);
    const MacroGuid elsewhere = GuidOf(0x7777);
    AddLink(incoming, "M", elsewhere);
    // A link of the user's that names the file's identifier (the same identifier by chance) is left.
    CLinkMacro* own = AddLink(local, "Own", target);
    Run(MergePolicy::Add);
    ASSERT_EQ(Shape(local), "T=old,F[a=old-a],Own->,X=x,L->,M->");
    const MacroGuid xNow = local.children[3]->guid;
    EXPECT_NE(xNow, target);
    EXPECT_EQ(static_cast<CLinkMacro*>(local.children[4].get())->target, xNow);
    EXPECT_EQ(static_cast<CLinkMacro*>(local.children[5].get())->target, elsewhere);
    EXPECT_EQ(own->target, target);
}

// A new folder raises no question even under Ask. It and its child each get one record entry and a
// fresh identifier.
TEST_F(MergeTest, EveryMacroThatEntersGetsAnEntryAndAFreshIdentifier) {
    CMenuMacro* folder = AddFolder(incoming, "G");
    const MacroGuid inner = AddText(*folder, "g", "g")->guid;
    const MacroGuid folderId = folder->guid;
    Run(MergePolicy::Ask);
    ASSERT_EQ(Shape(local), "T=old,F[a=old-a],G[g=g]");
    EXPECT_EQ(record.Size(), 2u);
    auto* added = static_cast<CMenuMacro*>(local.children[2].get());
    EXPECT_EQ(*record.Find(folderId), added->guid);
    EXPECT_EQ(*record.Find(inner), added->children[0]->guid);
    EXPECT_NE(added->guid, folderId);
}

// Letters match in either case: o, a, n and c give Replace, Add, Keep and Untouched, and any other
// letter gives Ask. For import, c gives Ask rather than Untouched, and a string of more than one
// letter gives Ask. For restore, an empty string gives Ask for all three storages, while "ab"
// gives no policies at all.
TEST(MergeLetters, LettersGiveThePolicies) {
    EXPECT_EQ(PolicyFromLetter('o'), MergePolicy::Replace);
    EXPECT_EQ(PolicyFromLetter('A'), MergePolicy::Add);
    EXPECT_EQ(PolicyFromLetter('n'), MergePolicy::Keep);
    EXPECT_EQ(PolicyFromLetter('c'), MergePolicy::Untouched);
    EXPECT_EQ(PolicyFromLetter('x'), MergePolicy::Ask);
    EXPECT_EQ(ImportPolicyFromLetter("N"), MergePolicy::Keep);
    EXPECT_EQ(ImportPolicyFromLetter("c"), MergePolicy::Ask);
    EXPECT_EQ(ImportPolicyFromLetter("oo"), MergePolicy::Ask);
    EXPECT_EQ(RestorePoliciesFromLetters("oAc"),
              (std::array{MergePolicy::Replace, MergePolicy::Add, MergePolicy::Untouched}));
    EXPECT_EQ(RestorePoliciesFromLetters(""),
              (std::array{MergePolicy::Ask, MergePolicy::Ask, MergePolicy::Ask}));
    EXPECT_EQ(RestorePoliciesFromLetters("ab"), std::nullopt);
}

} // namespace
} // namespace kv::test
