// Tree operations that need no window: lookups, paths, links, the window-title filter, the command-line
// splitter and the hotkey value.

#include "macro_test_support.h"

#include "macros/command_line.h"
#include "macros/macro_kinds.h"
#include "macros/macro_tree.h"
#include "macros/menu_macro.h"
#include "macros/title_filter.h"

#include <gtest/gtest.h>

namespace kv::test {
namespace {

// Exercises macro tree operations that need no window. The TreeTest fixture builds a small fixed
// tree with duplicate names, shared hotkeys and a text macro sharing a folder's name, so lookups
// by hotkey, GUID and path can be checked for order and exactness. The link, description,
// tree-view and ownership tests build on the same tree and set the shared MacroState roots and
// settings as they need them. Standalone tests cover the parameterized title filter, the
// command-line splitter and hotkey flag translation.
class TreeTest : public MacroStateTest {
protected:
    // Creates a T with the given name, GUID and hotkey, hands ownership to the menu through
    // AddChild and returns the pointer AddChild gives back, cast to T; the pointer stays valid
    // while the menu owns the child.
    template <class T = CMacro>
    T* Add(CMenuMacro& menu, const std::string& name, uint32_t guid, Hotkey hotkey = {}) {
        auto macro = std::make_unique<T>();
        macro->name = name;
        macro->guid = GuidOf(guid);
        macro->SetHotkey(hotkey);
        return static_cast<T*>(menu.AddChild(std::move(macro)));
    }

    // Root: A (folder: B (folder: C, D), E), C (text), Folder (text), F (folder: Macro)
    void BuildTree() {
        root.name = "Root";
        root.guid = GuidOf(0x100);
        a = Add<CMenuMacro>(root, "A", 0x200);
        b = Add<CMenuMacro>(*a, "B", 0x300);
        c = Add<CPasteMacro>(*b, "C", 0x400, {0x74, kHotkeyControl});
        // D carries the same key and Control modifier as C and differs only in the extended bit.
        d = Add<CPasteMacro>(*b, "D", 0x500, {0x74, kHotkeyControl | kHotkeyExtended});
        e = Add<CPasteMacro>(*a, "E", 0x600);
        // TopC repeats C's name and hotkey at the top level, so path and hotkey lookups show which
        // duplicate wins.
        topC = Add<CPasteMacro>(root, "C", 0x700, {0x74, kHotkeyControl});
        // A text macro named Folder comes before the folder of the same name, for the path lookup
        // test.
        Add<CPasteMacro>(root, "Folder", 0x800);
        f = Add<CMenuMacro>(root, "Folder", 0x900);
        inF = Add<CPasteMacro>(*f, "Macro", 0xA00);
    }

    // The root owns the whole tree; the raw pointers below point into it and are set only after
    // BuildTree runs.
    CRootMacro root;
    CMenuMacro* a = nullptr;
    CMenuMacro* b = nullptr;
    CMacro* c = nullptr;
    CMacro* d = nullptr;
    CMacro* e = nullptr;
    CMacro* topC = nullptr;
    CMenuMacro* f = nullptr;
    CMacro* inF = nullptr;
};

TEST_F(TreeTest, FindByHotkeyWalksDepthFirstAndSkips) {
    BuildTree();
    const Hotkey ctrlF5{0x74, kHotkeyControl};
    MacroState().settings.useExtKeyFlag = false;
    // The second argument is the macro to continue after; nullptr starts from the beginning, so
    // the depth-first walk reaches C inside A/B first.
    EXPECT_EQ(root.FindByHotkey(ctrlF5, nullptr), c);
    EXPECT_EQ(root.FindByHotkey(ctrlF5, c), d); // the extended bit is left out
    MacroState().settings.useExtKeyFlag = true;
    // With useExtKeyFlag set, D's extended bit makes it differ, so the search after C passes over
    // D and E and lands on topC.
    EXPECT_EQ(root.FindByHotkey(ctrlF5, c), topC);
    MacroState().ignoringExtendedFlag = true; // console foreground
    // IgnoringExtendedFlag overrides the setting, so D matches again.
    EXPECT_EQ(root.FindByHotkey(ctrlF5, c), d);
    EXPECT_EQ(root.FindByHotkey(Hotkey{0x75, kHotkeyControl}, nullptr), nullptr);
    EXPECT_EQ(root.FindByHotkey(Hotkey{}, nullptr), nullptr); // macros without hotkeys never match
}

TEST_F(TreeTest, FindByGuidFindsEveryMacroAndNothingElse) {
    BuildTree();
    // Each macro, the root included, must be found by its own GUID, which also shows the GUIDs
    // given in BuildTree are distinct.
    ForEachMacro(root, [&](CMacro& macro) { EXPECT_EQ(root.FindByGuid(macro.guid), &macro) << macro.name; });
    EXPECT_EQ(root.FindByGuid(GuidOf(0x999)), nullptr);
    // The search covers only the subtree it starts from, and E lies under A, outside B.
    EXPECT_EQ(b->FindByGuid(e->guid), nullptr);
}

TEST_F(TreeTest, FindByPathFollowsFoldersExactly) {
    BuildTree();
    // An empty path names the root itself.
    EXPECT_EQ(FindByPath(root, ""), &root);
    EXPECT_EQ(FindByPath(root, "A\\B\\C"), c);
    EXPECT_EQ(FindByPath(root, "C"), topC);
    EXPECT_EQ(FindByPath(root, "A\\B"), b);
    EXPECT_EQ(FindByPath(root, "a\\B\\C"), nullptr); // names are case-sensitive
    EXPECT_EQ(FindByPath(root, "C\\X"), nullptr);    // the first part names a macro that is no folder
    EXPECT_EQ(FindByPath(root, "A\\X\\C"), nullptr); // a missing part
    EXPECT_EQ(FindByPath(root, "Folder"), root.children[2].get()); // the first match in child order
    EXPECT_EQ(FindByPath(root, "Folder\\Macro"), inF);             // folders are looked for among folders
    // A trailing separator leaves an empty last part, which matches nothing.
    EXPECT_EQ(FindByPath(root, "A\\B\\"), nullptr);
}

TEST_F(TreeTest, PathTextNamesTheFoldersBelowTheRoot) {
    BuildTree();
    // MacroPathText joins names with '/' where FindByPath splits on a backslash, and it leaves the
    // root's own name out.
    EXPECT_EQ(MacroPathText(*c), "A/B/C");
    EXPECT_EQ(MacroPathText(*topC), "C");
    EXPECT_EQ(MacroPathText(*a), "A");
    EXPECT_EQ(MacroPathText(root), "");
}

TEST_F(TreeTest, ChildrenBelongToTheirMenu) {
    BuildTree();
    EXPECT_EQ(c->parent, b);
    EXPECT_EQ(b->parent, a);
    EXPECT_EQ(a->parent, &root);
    // RemoveChild hands back ownership and clears the parent link; asking again for a child no
    // longer there returns nullptr.
    std::unique_ptr<CMacro> taken = a->RemoveChild(b);
    ASSERT_EQ(taken.get(), b);
    EXPECT_EQ(b->parent, nullptr);
    EXPECT_EQ(a->children.size(), 1u);
    EXPECT_EQ(a->RemoveChild(b), nullptr);
    // Inserting at index 0 places B before A under the root and resets its parent, so C's path
    // shortens to B/C.
    root.InsertChild(0, std::move(taken));
    EXPECT_EQ(root.children.front().get(), b);
    EXPECT_EQ(b->parent, &root);
    EXPECT_EQ(MacroPathText(*c), "B/C");
}

TEST_F(TreeTest, LinksResolveThroughChainsAndGiveUpOnCircles) {
    BuildTree();
    // Registers this tree as the only root in the shared state before any link is resolved.
    MacroState().roots = {&root};
    auto* link = Add<CLinkMacro>(root, "L1", 0xB00);
    auto* link2 = Add<CLinkMacro>(root, "L2", 0xC00);
    link->target = link2->guid;
    // L1 points to L2 and L2 points to C, a two-step chain that must end at C.
    link2->target = c->guid;
    EXPECT_EQ(ResolveLink(*link), c);

    link2->target = GuidOf(0x12345);
    EXPECT_EQ(ResolveLink(*link), nullptr); // missing target
    link2->target = MacroGuid{};
    // An empty target GUID resolves to nothing, just like a GUID that no macro has.
    EXPECT_EQ(ResolveLink(*link), nullptr);

    auto* self = Add<CLinkMacro>(root, "Self", 0xD00);
    self->target = self->guid;
    // A link that targets itself is a circle and yields nullptr rather than looping.
    EXPECT_EQ(ResolveLink(*self), nullptr);

    // A chain of exactly kMaxLinkSteps links resolves; one more does not.
    std::vector<CLinkMacro*> chain;
    // The loop runs from 0 to kMaxLinkSteps inclusive, so the chain holds kMaxLinkSteps + 1 links,
    // with GUIDs spaced by 8 from 0x10000 to stay clear of the tree's GUIDs.
    for (int i = 0; i <= kMaxLinkSteps; ++i) {
        chain.push_back(Add<CLinkMacro>(root, "chain", 0x10000 + static_cast<uint32_t>(i) * 8));
    }
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
        chain[i]->target = chain[i + 1]->guid;
    }
    chain.back()->target = e->guid;
    // Chain[1] starts a run of exactly kMaxLinkSteps links ending at E, while chain[0] adds one
    // more link and goes past the limit.
    EXPECT_EQ(ResolveLink(*chain[1]), e);
    EXPECT_EQ(ResolveLink(*chain[0]), nullptr);
}

TEST_F(TreeTest, LinkDescriptionNamesItsTargetsPath) {
    BuildTree();
    MacroState().roots = {&root};
    auto* link = Add<CLinkMacro>(root, "L", 0xB00);
    static_cast<CPasteMacro*>(c)->text = "hi";
    link->target = c->guid;
    // The description nests the target's path A/B/C and the target's own description of its text,
    // and it is compared literally.
    EXPECT_EQ(link->DescribeAction(), "<10250:A/B/C|<10174:hi|||>||>");
    link->target = link->guid;
    // A self-link cannot resolve, so its description has a different shape with no target path.
    EXPECT_EQ(link->DescribeAction(), "<10159:|||>");
}

TEST_F(TreeTest, InsertIntoTreeAddsEveryChildUnderItsFolderAndForgetClearsThem) {
    BuildTree();
    // A view stub that records each InsertItem call and returns the address of the new record as
    // the item handle, so parent handles, text, image and macro can be checked.
    struct View : IMacroTreeView {
        struct Item {
            void* parent;
            std::string text;
            int image;
            CMacro* macro;
        };
        std::vector<std::unique_ptr<Item>> items;
        void* InsertItem(void* parent, const std::string& text, int image, CMacro* macro) override {
            items.push_back(std::make_unique<Item>(Item{parent, text, image, macro}));
            return items.back().get();
        }
    } view;
    int rootItem = 0;
    // The root itself is not inserted; it keeps the handle passed in, and its children go under
    // that handle.
    root.InsertIntoTree(view, &rootItem);
    EXPECT_EQ(root.treeItem, &rootItem);
    size_t below = 0;
    ForEachMacro(root, [&](CMacro& macro) {
        if (&macro == &root) {
            return;
        }
        ++below;
        // TreeItem holds the handle InsertItem returned, which here is a pointer to the recorded
        // Item.
        auto* item = static_cast<View::Item*>(macro.treeItem);
        ASSERT_NE(item, nullptr) << macro.name;
        EXPECT_EQ(item->macro, &macro);
        EXPECT_EQ(item->text, macro.name);
        // The image index is the macro's kind converted to int.
        EXPECT_EQ(item->image, static_cast<int>(macro.kind));
        EXPECT_EQ(item->parent,
                  macro.parent == &root ? static_cast<void*>(&rootItem) : macro.parent->treeItem);
    });
    EXPECT_EQ(view.items.size(), below);
    // Children appear in child order under their folder.
    EXPECT_EQ(static_cast<View::Item*>(view.items[1].get())->macro, b);
    EXPECT_EQ(static_cast<View::Item*>(view.items[2].get())->macro, c);

    // Clears the handles on the root and on every macro below it.
    root.ForgetTreeItem();
    ForEachMacro(root, [](CMacro& macro) { EXPECT_EQ(macro.treeItem, nullptr) << macro.name; });
}

// ---- Window-title filter

struct FilterCase {
    // Mode 0 admits any title, mode 1 admits titles that contain a listed piece, and mode 2 admits
    // titles that contain none of them, as the cases below show.
    uint32_t mode;
    const char* list;
    // No value means no known foreground window: mode 1 then rejects and mode 2 admits.
    std::optional<std::string> title;
    bool admitted;
};

class TitleFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(TitleFilterTest, Admits) {
    const FilterCase& c = GetParam();
    // Matching folds case through DefaultUpperCaseTable, so the piece "Notepad" is found in
    // "NOTEPAD".
    EXPECT_EQ(TitleFilterAdmits(c.mode, c.list, c.title, DefaultUpperCaseTable()), c.admitted)
        << "mode " << c.mode << " list '" << c.list << "' title '" << c.title.value_or("(none)") << "'";
}

// In mode 2, "a;;b" rejects every title because the empty piece between the separators is
// contained in any title.
INSTANTIATE_TEST_SUITE_P(
    Cases, TitleFilterTest,
    ::testing::Values(FilterCase{0, "Notepad", std::nullopt, true},
                      FilterCase{1, "Notepad", std::nullopt, false}, // no foreground window known
                      FilterCase{2, "Notepad", std::nullopt, true},
                      FilterCase{1, "Notepad", "Untitled - NOTEPAD", true},
                      FilterCase{2, "Notepad", "Untitled - notepad", false},
                      FilterCase{1, "Notepad", "Calculator", false},
                      FilterCase{2, "Notepad", "Calculator", true},
                      FilterCase{1, "Word;  Calc ", "Calculator", true}, // pieces are trimmed
                      FilterCase{1, "Notepad;", "Calculator", true},     // an empty piece is in every title
                      FilterCase{2, "a;;b", "Calculator", false},
                      FilterCase{1, "Calculator Plus", "Calc", false},        // longer than the title
                      FilterCase{1, "\xe9t\xe9", "\xc9T\xc9 - Editor", true}, // ANSI letters fold too
                      FilterCase{1, "", "", true}, FilterCase{1, "x", "", false}));

// ---- Command-line splitter

TEST(SplitCommandTest, SplitsQuotedAndPlainCommands) {
    // Each case lists a command line with its expected file, arguments and working directory. The
    // directory is the file text up to its last slash or backslash, without that separator unless
    // the separator comes first or right after a drive. A leading quote delimits the file, and an
    // unclosed quote takes the rest of the line.
    struct Case {
        const char* command;
        const char* file;
        const char* arguments;
        const char* directory;
    } cases[] = {
        {"\"C:\\Program Files\\Editor\\ed.exe\" -n notes.txt", "C:\\Program Files\\Editor\\ed.exe",
         "-n notes.txt", "C:\\Program Files\\Editor"},
        {"  notepad.exe   a.txt  ", "notepad.exe", "a.txt", ""},
        {"C:ed.exe", "C:ed.exe", "", ""},
        {"\\ed.exe", "\\ed.exe", "", "\\"},
        {"C:\\ed.exe x", "C:\\ed.exe", "x", "C:\\"},
        {"\"unclosed path\\p.exe", "unclosed path\\p.exe", "", "unclosed path"},
        {"d:/tools/run.cmd\t-q", "d:/tools/run.cmd", "-q", "d:/tools"},
    };
    for (const Case& c : cases) {
        auto split = SplitCommand(c.command);
        ASSERT_TRUE(split) << c.command;
        EXPECT_EQ(split->file, c.file) << c.command;
        EXPECT_EQ(split->arguments, c.arguments) << c.command;
        EXPECT_EQ(split->directory, c.directory) << c.command;
    }
    // A command of only whitespace has no file, so nothing is returned.
    EXPECT_FALSE(SplitCommand(" \t "));
}

// ---- Hotkey value

TEST(HotkeyValueTest, SystemFlagTranslationSwapsTheRightBits) {
    // Each hotkey modifier bit maps to exactly one system bit and back again.
    const std::pair<uint32_t, uint32_t> pairs[] = {
        {kHotkeyShift, kSysModShift}, {kHotkeyControl, kSysModControl},   {kHotkeyAlt, kSysModAlt},
        {kHotkeyWin, kSysModWin},     {kHotkeyExtended, kSysModExtended},
    };
    for (const auto& [hotkeyBit, systemBit] : pairs) {
        EXPECT_EQ(TranslateModifierFlags(hotkeyBit), systemBit);
        EXPECT_EQ(TranslateModifierFlags(systemBit), hotkeyBit);
    }
    // All 64 combinations of the six low bits must come back unchanged after translating twice.
    for (uint32_t flags = 0; flags < 0x40; ++flags) {
        EXPECT_EQ(TranslateModifierFlags(TranslateModifierFlags(flags)), flags);
    }
    // A WM_HOTKEY for Ctrl+Shift+F5 (MOD_CONTROL | MOD_SHIFT, VK_F5 in the high word).
    const Hotkey fromMessage = Hotkey::FromHotkeyMessage(0x00740006);
    EXPECT_EQ(fromMessage, (Hotkey{0x74, kHotkeyControl | kHotkeyShift}));
    EXPECT_EQ(Hotkey::Unpack(fromMessage.Pack()), fromMessage);
    // The packed form keeps the flags in the high word and the key in the low word, the reverse of
    // the message layout.
    EXPECT_EQ(fromMessage.Pack(), 0x00030074u);
    // A key value wider than one byte is not a plain virtual key: KeyCode gives 0x12A rather than
    // 0x2AFF, and HasVirtualKey is false.
    EXPECT_EQ((Hotkey{0x2AFF, 0}).KeyCode(), 0x12Au);
    EXPECT_FALSE((Hotkey{0x2AFF, 0}).HasVirtualKey());
}

TEST_F(TreeTest, HotkeyEqualityFollowsTheExtendedKeyRule) {
    const Hotkey enter{0x0D, kHotkeyControl | kHotkeyAlt};
    // The two hotkeys differ only in the extended bit.
    const Hotkey keypadEnter{0x0D, kHotkeyControl | kHotkeyAlt | kHotkeyExtended};
    struct Case {
        bool useExtKeyFlag;
        bool ignoring;
        bool equal;
    } cases[] = {{true, false, false}, {true, true, true}, {false, false, true}, {false, true, true}};
    for (const Case& row : cases) {
        MacroState().settings.useExtKeyFlag = row.useExtKeyFlag;
        MacroState().ignoringExtendedFlag = row.ignoring;
        EXPECT_EQ(HotkeysEqual(enter, keypadEnter), row.equal) << row.useExtKeyFlag << row.ignoring;
        EXPECT_TRUE(HotkeysEqual(enter, enter));
        // A missing Alt modifier makes the hotkeys differ whatever the settings are.
        EXPECT_FALSE(HotkeysEqual(enter, Hotkey{0x0D, kHotkeyControl}));
    }
}

} // namespace
} // namespace kv::test
