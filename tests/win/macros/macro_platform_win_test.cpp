// The system's side of the small seams: the foreground title for window filters, the ANSI upper-case
// table, shell locations of the tutorial's folder macros, and the tree view of macros.

#include "macro_win_test_support.h"

#include "macros/macro_kinds.h"
#include "macros/macro_platform_win.h"
#include "macros/menu_macro.h"

#include "framework/archive.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <objbase.h>

namespace kv::test {
namespace {

class MacroPlatformWinTest : public MacroWinTest {};

TEST_F(MacroPlatformWinTest, WindowFilterReadsTheForegroundTitle) {
    // Letters are mapped to upper case and digits stay as they are.
    InstallSystemUpperCaseTable();
    EXPECT_EQ(MacroState().upperCase['q'], 'Q');
    EXPECT_EQ(MacroState().upperCase['7'], '7');

    HiddenWindow window;
    ForegroundWindowWin foreground;
    // Window filters read the foreground title through MacroState().foreground.
    MacroState().foreground = &foreground;
    CPasteMacro macro;
    macro.filterMode = kFilterOnlyListed;
    // Entries are separated by ';' and may have spaces around them. The tests below show that
    // "NOTEPAD" matches the title "readme.txt - Notepad" regardless of case, while "Calculator"
    // matches neither entry.
    macro.filterList = "  NOTEPAD ; Write";
    EXPECT_FALSE(macro.IsActiveForWindow()); // no foreground window known

    foreground.SetWindow(window.get());
    ::SetWindowTextA(window.get(), "Calculator");
    EXPECT_EQ(foreground.Title(), std::optional<std::string>("Calculator"));
    EXPECT_FALSE(macro.IsActiveForWindow());
    ::SetWindowTextA(window.get(), "readme.txt - Notepad");
    EXPECT_TRUE(macro.IsActiveForWindow());
    // Switching to the inverse mode gives the opposite result for the same title.
    macro.filterMode = kFilterAllButListed;
    EXPECT_FALSE(macro.IsActiveForWindow());

    const std::string longTitle(3000, 'x');
    ::SetWindowTextA(window.get(), longTitle.c_str());
    // A 3000-character title comes back cut to at most 1024 characters.
    EXPECT_LE(foreground.Title()->size(), 1024u);
}

TEST_F(MacroPlatformWinTest, ShellLocationsGiveItemListsWithNames) {
    // The shell calls behind ShellLocationsWin need COM on this thread.
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ShellLocationsWin shell;
    // Each of these CSIDL values must give a non-empty, valid item list that has a display name.
    for (int csidl : {17, 3, 16}) {
        const std::vector<uint8_t> list = shell.SpecialFolderItemList(csidl);
        ASSERT_FALSE(list.empty()) << csidl;
        EXPECT_TRUE(IsValidItemList(list)) << csidl;
        EXPECT_FALSE(shell.ItemListDisplayName(list).empty()) << csidl;
    }
    EXPECT_EQ(shell.ItemListDisplayName(std::vector<uint8_t>{9, 0, 1}),
              ""); // malformed: never reaches the shell

    // The tutorial's folder letters read through it.
    MacroState().shell = &shell;
    // The macro is written with loadingTutorial off and read back with it on. When read, the
    // tutorial folder letter "D" is replaced by the item list that CSIDL 16 gives, and the path is
    // left empty.
    MacroState().loadingTutorial = true;
    COpenFolderMacro folder;
    folder.path = "D";
    std::vector<uint8_t> bytes;
    {
        // The output archive is scoped so that it has ended before the bytes are read back.
        CArchive out(&bytes);
        MacroState().loadingTutorial = false;
        out.WriteObject(&folder);
        MacroState().loadingTutorial = true;
    }
    CArchive in(std::span<const uint8_t>(bytes.data(), bytes.size()));
    auto read = in.ReadNewObject<COpenFolderMacro>();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->path, "");
    EXPECT_EQ(read->itemList, shell.SpecialFolderItemList(16));
    ::CoUninitialize();
}

TEST_F(MacroPlatformWinTest, TreeViewShowsTheMacrosWithTheirKinds) {
    // Registers the common tree view class so that WC_TREEVIEWA can be created.
    INITCOMMONCONTROLSEX init{sizeof init, ICC_TREEVIEW_CLASSES};
    ::InitCommonControlsEx(&init);
    HiddenWindow parent;
    UniqueHwnd tree(::CreateWindowExA(0, WC_TREEVIEWA, "", WS_CHILD, 0, 0, 200, 200, parent.get(), nullptr,
                                      ::GetModuleHandleA(nullptr), nullptr));
    ASSERT_TRUE(tree);
    CRootMacro root;
    auto* folder = static_cast<CMenuMacro*>(root.AddChild(std::make_unique<CMenuMacro>()));
    folder->name = "Folder";
    CMacro* play = folder->AddChild(std::make_unique<CPlayMacro>());
    play->name = "Recording";
    MacroTreeViewWin view(tree.get());
    // InsertIntoTree stores each macro's item handle in its treeItem field.
    root.InsertIntoTree(view, TVI_ROOT);
    ASSERT_NE(play->treeItem, nullptr);

    char text[64] = {};
    TVITEMA item{};
    item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_PARAM | TVIF_HANDLE;
    item.hItem = static_cast<HTREEITEM>(play->treeItem);
    item.pszText = text;
    item.cchTextMax = sizeof text;
    ASSERT_TRUE(::SendMessageA(tree.get(), TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    EXPECT_STREQ(text, "Recording");
    // Each item's image index is the macro's kind and its lParam is the macro's address. The item
    // sits under the folder's item.
    EXPECT_EQ(item.iImage, static_cast<int>(kKindPlay));
    EXPECT_EQ(item.lParam, reinterpret_cast<LPARAM>(play));
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(::SendMessageA(tree.get(), TVM_GETNEXTITEM, TVGN_PARENT,
                                                         reinterpret_cast<LPARAM>(play->treeItem))),
              static_cast<HTREEITEM>(folder->treeItem));
}

} // namespace
} // namespace kv::test
