// The tree commands' changes to the macro model, over small trees written as text: "F[A B] C" is a
// folder F holding A and B, then a macro C, all at the top level of the local root.

#include "shell/tree/tree_edit.h"

#include "macros/macro_kinds.h"
#include "macros/macro_tree.h"

#include "../../macros/macro_test_support.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kv::test {
namespace {

// Reads "Name" or "Name[children]" items separated by blanks into `folder`.
size_t Parse(std::string_view text, size_t at, CMenuMacro& folder) {
    // Nesting is handled by recursion. A name followed by '[' becomes a folder, and a nested call
    // reads its children. That call returns the index just past its ']' so this loop resumes
    // there. For "F[A B] C", the inner call starts at 2, reads A and B and returns 6, and the
    // outer loop then adds C.
    while (at < text.size()) {
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        // A ']' closes the folder being read. Returning the index after it hands control back to
        // the caller's loop, which goes on with the folder's next sibling.
        if (text[at] == ']') {
            return at + 1;
        }
        size_t end = at;
        // A name runs up to the next blank or bracket, so names in these trees can't contain them.
        while (end < text.size() && text[end] != ' ' && text[end] != '[' && text[end] != ']') {
            ++end;
        }
        std::unique_ptr<CMacro> macro;
        // Only a '[' right after the name makes a folder, so "B[]" gives an empty folder that
        // holds no children.
        if (end < text.size() && text[end] == '[') {
            auto menu = std::make_unique<CMenuMacro>();
            // Every parsed folder starts as a popup. Tests that need another display mode set it
            // after parsing.
            menu->displayMode = kDisplayPopup;
            menu->name = std::string(text.substr(at, end - at));
            // Each parsed item gets its own fresh guid. The copy test relies on this when it
            // counts distinct guids.
            menu->guid = NewMacroGuid();
            // The folder keeps its address when its unique_ptr moves into the tree, so this
            // reference stays valid for the recursive call that fills it in place.
            CMenuMacro& inner = *menu;
            folder.AddChild(std::move(menu));
            at = Parse(text, end + 1, inner);
            continue;
        }
        macro = std::make_unique<CMacro>();
        macro->name = std::string(text.substr(at, end - at));
        macro->guid = NewMacroGuid();
        folder.AddChild(std::move(macro));
        // The loop resumes at the blank or bracket that ended the name, and the next pass deals
        // with it.
        at = end;
    }
    return at;
}

// The local root gets a guid of its own. The index Parse returns is not needed once the whole text
// is read.
std::unique_ptr<CRootMacro> TreeOf(std::string_view text) {
    auto root = std::make_unique<CRootMacro>();
    root->guid = NewMacroGuid();
    Parse(text, 0, *root);
    return root;
}

// Render is the inverse of Parse: children in order, separated by blanks, with a folder's children
// in brackets. An empty folder renders as "Name[]", so comparing with the case text checks the
// tree's exact shape.
std::string Render(const CMenuMacro& folder) {
    std::string text;
    for (const auto& child : folder.children) {
        if (!text.empty()) {
            text += ' ';
        }
        text += child->name;
        if (const auto* menu = DynamicDowncast<CMenuMacro>(child.get())) {
            text += '[' + Render(*menu) + ']';
        }
        // Each check against a rendering also confirms that every child's parent pointer leads
        // back to the folder holding it.
        EXPECT_EQ(child->parent, &folder) << child->name << " has a wrong parent";
    }
    return text;
}

// A macro by its path of names separated by backslashes.
CMacro& At(CRootMacro& root, std::string_view path) {
    // Paths are names joined by backslashes from the local root, for example "A\\B\\C". The drag
    // test passes an empty path to mean the local root itself.
    CMacro* macro = FindByPath(root, path);
    EXPECT_NE(macro, nullptr) << path;
    return *macro;
}

// Names are joined in the order the operation reported them. An empty list gives "", which the
// cases use for "nothing removed".
std::string Names(const RemovedMacros& removed) {
    std::string text;
    for (const auto& macro : removed) {
        text += (text.empty() ? "" : " ") + macro->name;
    }
    return text;
}

class TreeEditTest : public MacroStateTest {};

TEST_F(TreeEditTest, DeleteClimbsThroughFoldersThatWouldBeLeftEmpty) {
    struct Case {
        const char* tree;
        const char* selected;
        const char* removed; // the macro that leaves the tree
        const char* after;
    };
    // Deleting C from "A[B[C]] D" would leave B empty, and removing B would leave A empty, so A is
    // what leaves and only D stays. In "A[B[C] E]" the climb stops at B because A still holds E.
    const Case cases[] = {
        {"A[B[C]] D", "A\\B\\C", "A", "D"},
        {"A[B[C] E]", "A\\B\\C", "B", "A[E]"},
        {"A[B C]", "A\\B", "B", "A[C]"},
        {"A", "A", "A", ""},
        {"A[B[C]]", "A", "A", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tree) + " delete " + c.selected);
        auto root = TreeOf(c.tree);
        CMacro& selected = At(*root, c.selected);
        // DeleteTarget is checked first to show that it names the same macro TakeOutForDelete then
        // detaches.
        EXPECT_EQ(DeleteTarget(selected).name, c.removed);
        std::unique_ptr<CMacro> removed = TakeOutForDelete(selected);
        ASSERT_NE(removed, nullptr);
        EXPECT_EQ(removed->name, c.removed);
        // The detached macro no longer points at its old folder.
        EXPECT_EQ(removed->parent, nullptr);
        EXPECT_EQ(Render(*root), c.after);
    }
}

TEST_F(TreeEditTest, RootsStayPut) {
    auto root = TreeOf("A[B]");
    // Every edit refuses the local root: delete and duplicate return null, moves report no move,
    // and rename fails. The rendering afterwards shows the tree is untouched.
    EXPECT_EQ(TakeOutForDelete(*root), nullptr);
    EXPECT_FALSE(MoveUp(*root, nullptr).moved);
    EXPECT_FALSE(DragMove(*root, *root).moved);
    EXPECT_EQ(Duplicate(*root), nullptr);
    EXPECT_FALSE(Rename(*root, "X"));
    EXPECT_EQ(Render(*root), "A[B]");

    // A storage root inside the network view root is a root too, even though it has a parent.
    CRootMacro view;
    // AddChild returns the child it added. The cast is sound because TreeOf always builds a
    // CRootMacro.
    auto* storage = static_cast<CRootMacro*>(view.AddChild(TreeOf("S")));
    storage->name = "Storage";
    CMacro& only = *storage->children.front();
    // The storage root's only child can't move up out of it.
    EXPECT_FALSE(MoveUp(only, nullptr).moved);
    // Deleting that child detaches the child itself and does not climb into the storage root, even
    // though the root is left empty.
    std::unique_ptr<CMacro> removed = TakeOutForDelete(only);
    EXPECT_EQ(removed.get(), &only);
    // Pruning leaves an empty storage root in place, which is why it still renders as "Storage[]".
    EXPECT_TRUE(PruneEmptyFolders(storage).empty());
    EXPECT_EQ(Render(view), "Storage[]");
}

TEST_F(TreeEditTest, MovesFollowTheNeighbourAndLeaveNoEmptyFolder) {
    struct Case {
        const char* tree;
        const char* selected;
        bool down;
        const char* expanded; // folder names the view shows expanded, separated by blanks
        const char* after;
        const char* removed;
    };
    // Moving A up out of "F[A] C" leaves F empty, so F is removed and reported. In "X[F[A]]" with
    // both folders expanded, moving A down places it in X after F, and the emptied F goes.
    const Case cases[] = {
        // Out of a top-level folder, just before or after it; an emptied folder goes.
        {"F[A B] C", "F\\A", false, "F", "A F[B] C", ""},
        {"F[A] C", "F\\A", false, "F", "A C", "F"},
        {"F[A B] C", "F\\B", true, "F", "F[A] B C", ""},
        {"X[F[A]]", "X\\F\\A", true, "X F", "X[A]", "F"},
        // Into an expanded folder at the near end; past a collapsed one.
        {"A F[B C]", "A", true, "F", "F[A B C]", ""},
        {"A F[B C]", "A", true, "", "F[B C] A", ""},
        {"F[B C] A", "A", false, "F", "F[B C A]", ""},
        {"F[B C] A", "A", false, "", "A F[B C]", ""},
        // Plain swaps, and a folder moves with its contents.
        {"A B C", "B", false, "", "B A C", ""},
        {"A F[X] C", "F", true, "F", "A C F[X]", ""},
        // The ends of the root do not move.
        {"A B", "A", false, "", "A B", ""},
        {"A B", "B", true, "", "A B", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tree) + (c.down ? " down " : " up ") + c.selected);
        auto root = TreeOf(c.tree);
        // Padding both ends with blanks lets the lookup match only whole names. For example, " F "
        // is found in " X F " but not in " FF ".
        const std::string expanded = std::string(" ") + c.expanded + " ";
        ExpandedTest isExpanded = [&expanded](const CMacro& folder) {
            return expanded.find(" " + folder.name + " ") != std::string::npos;
        };
        CMacro& selected = At(*root, c.selected);
        TreeMove move = c.down ? MoveDown(selected, isExpanded) : MoveUp(selected, isExpanded);
        EXPECT_EQ(Render(*root), c.after);
        // A move counts as made exactly when the rendering changes. This works because each case's
        // tree text is already written the way Render writes it.
        EXPECT_EQ(move.moved, std::string(c.tree) != c.after);
        EXPECT_EQ(Names(move.removed), c.removed);
        // Folders pruned by a move are detached from the tree.
        for (const auto& gone : move.removed) {
            EXPECT_EQ(gone->parent, nullptr);
        }
    }
}

TEST_F(TreeEditTest, DragMoveAppendsBeforeItPrunes) {
    struct Case {
        const char* tree;
        const char* dragged;
        const char* target; // empty: the local root
        const char* after;
        const char* removed;
    };
    // In "G[F[M]]", M is appended to G first, so G holds F and M when pruning runs and only F
    // goes. Pruning first would have left G empty too. Dragging M to the root from "A[B[M]]"
    // empties B and then A, reported innermost first.
    const Case cases[] = {
        // Onto the grandparent whose only child is the emptied folder: the target stays.
        {"G[F[M]]", "G\\F\\M", "G", "G[M]", "F"},
        {"K[G[F[M]]]", "K\\G\\F\\M", "K\\G", "K[G[M]]", "F"},
        {"A[B[M]]", "A\\B\\M", "", "M", "B A"},
        {"A[M] B[X]", "A\\M", "B", "B[X M]", "A"},
        {"A[M N] B[X]", "A\\M", "B", "A[N] B[X M]", ""},
        {"F[A B]", "F\\A", "F", "F[B A]", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tree) + " drag " + c.dragged);
        auto root = TreeOf(c.tree);
        CMacro& dragged = At(*root, c.dragged);
        // With an empty path, At returns the local root, which is itself a folder.
        auto& target = *DynamicDowncast<CMenuMacro>(&At(*root, c.target));
        TreeMove move = DragMove(dragged, target);
        EXPECT_TRUE(move.moved);
        // The dragged macro is appended at the end of the target. "F[A B]" with A dropped on F
        // becomes "F[B A]".
        EXPECT_EQ(dragged.parent, &target);
        EXPECT_EQ(Render(*root), c.after);
        EXPECT_EQ(Names(move.removed), c.removed);
    }
}

TEST_F(TreeEditTest, DragTargetIsAFolderOutsideTheDraggedMacroOrTheLocalRoot) {
    auto root = TreeOf("A[B[C] D] E");
    CMacro& a = At(*root, "A");
    CMacro& b = At(*root, "A\\B");
    CMacro& d = At(*root, "A\\D");
    struct Case {
        PointerPlace place;
        CMacro* under;
        CMacro* dragged;
        CMacro* target;
    };
    // Over an item, the target is that item only if it is a folder other than the dragged macro
    // and not inside it. An empty spot in the tree or the space below it gives the local root. Any
    // other place gives no target, even over a folder.
    const Case cases[] = {
        {PointerPlace::OnItem, &a, &d, &a},
        {PointerPlace::OnItem, &b, &d, &b},
        {PointerPlace::OnItem, &a, &a, nullptr}, // itself
        {PointerPlace::OnItem, &b, &a, nullptr}, // inside it
        {PointerPlace::OnItem, &d, &b, nullptr}, // not a folder
        {PointerPlace::InTreeNoItem, nullptr, &b, root.get()},
        {PointerPlace::BelowTree, nullptr, &b, root.get()},
        {PointerPlace::Elsewhere, &a, &d, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dragged->name + " over " + (c.under != nullptr ? c.under->name : "-"));
        EXPECT_EQ(DropTarget(c.place, c.under, *c.dragged, *root), c.target);
    }

    // A folder can't be dragged into itself or below itself.
    EXPECT_FALSE(DragMove(a, *DynamicDowncast<CMenuMacro>(&b)).moved);
    EXPECT_EQ(Render(*root), "A[B[C] D] E");

    // Within one tree the result follows the last argument. A target in another tree gives true
    // even when that argument is false.
    EXPECT_FALSE(DropCopies(d, *DynamicDowncast<CMenuMacro>(&b), false));
    EXPECT_TRUE(DropCopies(d, *DynamicDowncast<CMenuMacro>(&b), true));
    auto other = TreeOf("X[Y]");
    EXPECT_TRUE(DropCopies(d, *DynamicDowncast<CMenuMacro>(&At(*other, "X")), false));
}

// Every MacroGuid in the tree, and whether any came twice.
std::set<std::vector<uint32_t>> GuidsOf(CMacro& top, bool& repeated) {
    std::set<std::vector<uint32_t>> seen;
    ForEachMacro(top, [&](CMacro& macro) {
        // The guid's words are copied into a vector so the set can compare them. A failed insert
        // means the guid came before. The flag is only ever set here, so the caller must clear it
        // first.
        if (!seen.insert({macro.guid.words.begin(), macro.guid.words.end()}).second) {
            repeated = true;
        }
    });
    return seen;
}

TEST_F(TreeEditTest, CopiesGetNewGuidsThroughoutAndKeepTheRest) {
    auto root = TreeOf("F[A[X Y]] B[Z]");
    CMacro& a = At(*root, "F\\A");
    // The hotkey is set so the duplicate can be checked to carry it over.
    a.SetHotkey(Hotkey{0x41, 0x02});
    const MacroGuid originalA = a.guid;

    // The duplicate is placed right after the original, in the same folder.
    CMacro* duplicate = Duplicate(a);
    ASSERT_NE(duplicate, nullptr);
    EXPECT_EQ(Render(*root), "F[A[X Y] A[X Y]] B[Z]");
    EXPECT_EQ(duplicate->parent, a.parent);
    EXPECT_EQ(duplicate->GetHotkey(), a.GetHotkey());
    // Duplicating gives new guids to the copy only; the original keeps its own.
    EXPECT_EQ(a.guid, originalA);

    CMacro* copy = DragCopy(At(*root, "F\\A\\X"), *DynamicDowncast<CMenuMacro>(&At(*root, "B")));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Render(*root), "F[A[X Y] A[X Y]] B[Z X]");

    bool repeated = false;
    const auto all = GuidsOf(*root, repeated);
    EXPECT_FALSE(repeated);
    // The count is F, A, X, Y, the duplicated A, X and Y, then B, Z and the dragged copy of X: ten
    // macros, plus the root.
    EXPECT_EQ(all.size(), 11u); // the root and ten macros, all different
    for (const auto& guid : all) {
        EXPECT_NE(guid, std::vector<uint32_t>(4, 0u));
    }
}

TEST_F(TreeEditTest, NewMacrosGoWhereTheSelectionSays) {
    auto root = TreeOf("F[A] B");
    CMacro& f = At(*root, "F");
    CMacro& a = At(*root, "F\\A");
    CRootMacro view;
    auto* storage = static_cast<CRootMacro*>(view.AddChild(TreeOf("S")));
    struct Case {
        CMacro* selection;
        bool inside;
        CMenuMacro* parent;
    };
    // A folder selection counts as the parent only when inside is true. A plain macro gives its
    // folder either way. A root with no parent falls back to the local root that was passed in. A
    // storage root inside the view is itself the parent.
    const Case cases[] = {
        {nullptr, false, root.get()},
        {&f, false, root.get()},
        {&f, true, DynamicDowncast<CMenuMacro>(&f)},
        {&a, true, DynamicDowncast<CMenuMacro>(&f)},
        {&a, false, DynamicDowncast<CMenuMacro>(&f)},
        {&view, false, root.get()}, // a root without parent
        {storage, false, storage},  // a root inside the view
    };
    for (const Case& c : cases) {
        EXPECT_EQ(&ParentForNew(*root, c.selection, c.inside), c.parent)
            << (c.selection != nullptr ? c.selection->name : "none") << " inside " << c.inside;
    }
}

TEST_F(TreeEditTest, FirstChildOfANewFolder) {
    // "B[]" is an empty folder, ready to receive its first child.
    auto root = TreeOf("A[B[]]");
    const FirstChildNames names{"Add here", "New macro"};

    auto& fresh = *DynamicDowncast<CMenuMacro>(&At(*root, "A\\B"));
    fresh.displayMode = kDisplayNew;
    // A folder in the new display mode gets a smart-add macro. It takes the first of the two names
    // and holds the folder's path as its target, and the folder switches to popup.
    CMacro& smart = AddFirstChild(fresh, names);
    const auto* smartAdd = DynamicDowncast<CSmartAddMacro>(&smart);
    ASSERT_NE(smartAdd, nullptr);
    EXPECT_EQ(smartAdd->name, "Add here");
    EXPECT_EQ(smartAdd->targetFolder, "A\\B");
    EXPECT_EQ(fresh.displayMode, kDisplayPopup);
    EXPECT_FALSE(smart.guid.IsNone());

    auto& sequence = *DynamicDowncast<CMenuMacro>(&At(*root, "A"));
    sequence.displayMode = kDisplaySequence;
    // A sequence folder gets a plain macro with the second name instead, and keeps its mode.
    CMacro& plain = AddFirstChild(sequence, names);
    EXPECT_EQ(plain.ClassKind(), kKindPlain);
    EXPECT_EQ(plain.name, "New macro");
    EXPECT_EQ(sequence.displayMode, kDisplaySequence);
    EXPECT_EQ(Render(*root), "A[B[Add here] New macro]");
}

TEST_F(TreeEditTest, RenameTakesOnlyANonEmptyText) {
    auto root = TreeOf("A");
    CMacro& a = At(*root, "A");
    // An empty text is refused and leaves the old name in place.
    EXPECT_FALSE(Rename(a, ""));
    EXPECT_EQ(a.name, "A");
    EXPECT_TRUE(Rename(a, "Letters"));
    EXPECT_EQ(a.name, "Letters");
}

} // namespace
} // namespace kv::test
