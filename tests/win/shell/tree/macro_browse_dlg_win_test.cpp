// The macro browser from the tests' language library, driven from a second thread: it shows the whole
// tree expanded with the first item selected, describes the selection, and returns what OK confirms.

#include "shell/tree/macro_browse_dlg_win.h"

#include <gtest/gtest.h>

#include <atomic>
#include <commctrl.h>
#include <string>
#include <functional>
#include <thread>
#include <utility>

#include "framework/test_library_win.h"
#include "framework/win/resource_strings_win.h"
#include "macros/macro_kinds.h"
#include "macros/macro_process.h"
#include "macros/macro_tree.h"
#include "resources/tree_ids.h"
#include "shell/dialogs/dialogs_test_support_win.h"
#include "tree_win_test_support.h"

namespace kv_test {
namespace {

// What the driver saw in the browser before it pressed OK.
struct Seen {
    std::string initialSelection;
    std::string view;
    std::string description;
    bool allExpanded = true;
};

std::string ItemText(HWND tree, HTREEITEM item) {
    char buffer[256] = {};
    TVITEMA data{};
    data.mask = TVIF_TEXT;
    data.hItem = item;
    data.pszText = buffer;
    data.cchTextMax = sizeof buffer;
    TreeView_GetItem(tree, &data);
    return buffer;
}

// Runs the browser over `root`; the driver selects the item with text `pick` (none when empty).
kv::CMacro* Browse(kv::CMacro& root, const std::string& pick, Seen& seen) {
    std::thread driver([&] {
        HWND dialog = WaitForDialogWithControl(IDC_BROWSE_TREE);
        ASSERT_NE(dialog, nullptr);
        HWND tree = ::GetDlgItem(dialog, IDC_BROWSE_TREE);
        HTREEITEM selected = TreeView_GetSelection(tree);
        seen.initialSelection = selected != nullptr ? ItemText(tree, selected) : "";
        seen.view = RenderView(tree);
        // Walk every item: each with children is expanded; select the one to pick.
        std::function<void(HTREEITEM)> walk = [&](HTREEITEM item) {
            for (; item != nullptr; item = TreeView_GetNextSibling(tree, item)) {
                if (HTREEITEM child = TreeView_GetChild(tree, item)) {
                    if ((TreeView_GetItemState(tree, item, TVIS_EXPANDED) & TVIS_EXPANDED) == 0) {
                        seen.allExpanded = false;
                    }
                    walk(child);
                }
                if (!pick.empty() && ItemText(tree, item) == pick) {
                    TreeView_SelectItem(tree, item);
                }
            }
        };
        walk(TreeView_GetRoot(tree));
        seen.description = WindowText(::GetDlgItem(dialog, IDC_BROWSE_DESCRIPTION));
        ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    kv::CMacro* chosen = kv::BrowseForMacro(nullptr, root, nullptr);
    driver.join();
    return chosen;
}

TEST(MacroBrowser, EmptyRootGivesNothingOnOk) {
    TestLibraryScope library;
    auto root = TreeOf("");
    Seen seen;
    EXPECT_EQ(Browse(*root, "", seen), nullptr);
    EXPECT_EQ(seen.view, "");
    EXPECT_EQ(seen.initialSelection, "");
}

TEST(MacroBrowser, ShowsTheTreeExpandedAndReturnsTheSelectedMacro) {
    TestLibraryScope library;
    kv::ResourceModuleStrings strings;
    const kv::IResourceStrings* savedStrings = std::exchange(kv::MacroState().strings, &strings);
    auto root = TreeOf("A[B[]] D");
    auto text = std::make_unique<kv::CPasteMacro>();
    text->name = "C";
    text->text = "typed words";
    kv::CMacro& c = *static_cast<kv::CMenuMacro*>(kv::FindByPath(*root, "A\\B"))->AddChild(std::move(text));
    Seen seen;
    EXPECT_EQ(Browse(*root, "C", seen), &c);
    EXPECT_EQ(seen.view, "A[B[C]] D");
    EXPECT_TRUE(seen.allExpanded);
    EXPECT_EQ(seen.initialSelection, "A");
    EXPECT_NE(seen.description.find("typed words"), std::string::npos) << seen.description;

    Seen first;
    EXPECT_EQ(Browse(*root, "", first), kv::FindByPath(*root, "A"));
    kv::MacroState().strings = savedStrings;
}

} // namespace
} // namespace kv_test
