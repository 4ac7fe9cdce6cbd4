/*
 * Runs a modal dialog that lists a macro tree and reports the macro picked. The constructor
 * registers handlers for both the ANSI and the Unicode selection notifications, so the description
 * follows whichever form the tree sends. OnInitDialog fills the tree recursively from the root's
 * children, storing each CMacro pointer in its item's lParam, selects the first top-level item and
 * shows its description. SelectedMacro reads that pointer back, OnOK keeps it in m_chosen, and
 * BrowseForMacro returns it only on IDOK, so the pointer is good only while those macros exist.
 */
#include "macro_browse_dlg_win.h"

#include "macros/macro.h"
#include "macros/menu_macro.h"
#include "resources/tree_ids.h"

#include <string>

namespace kv {

namespace {

// Inserts the folder's children under `parent`, each followed by its own children, and expands every
// item once its children are in.
void InsertChildren(HWND tree, CMacro& macro, HTREEITEM parent) {
    // Only a CMenuMacro has children; for any other macro the recursion stops here.
    auto* folder = DynamicDowncast<CMenuMacro>(&macro);
    if (folder == nullptr) {
        return;
    }
    for (auto& child : folder->children) {
        TVINSERTSTRUCTA insert{};
        insert.hParent = parent;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
        insert.item.pszText = const_cast<char*>(child->name.c_str());
        // The image index is the macro's kind, so the image list must be ordered by kind.
        insert.item.iImage = static_cast<int>(child->kind);
        insert.item.iSelectedImage = static_cast<int>(child->kind);
        insert.item.lParam = reinterpret_cast<LPARAM>(child.get());
        const auto item = reinterpret_cast<HTREEITEM>(
            ::SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
        // When an insert fails, that child and its whole subtree are left out.
        if (item == nullptr) {
            continue;
        }
        InsertChildren(tree, *child, item);
        // Expands only after the children are inserted; an item with no children has nothing to
        // open.
        TreeView_Expand(tree, item, TVE_EXPAND);
    }
}

} // namespace

CMacroBrowseDlg::CMacroBrowseDlg(CMacro& root, HIMAGELIST images, HWND parent)
    : CDialog(IDD_MACRO_BROWSE, parent), m_root(root), m_images(images) {
    OnNotify(IDC_BROWSE_TREE, TVN_SELCHANGEDA, [this](NMHDR&) -> LRESULT {
        ShowDescription();
        return 0;
    });
    OnNotify(IDC_BROWSE_TREE, TVN_SELCHANGEDW, [this](NMHDR&) -> LRESULT {
        ShowDescription();
        return 0;
    });
}

BOOL CMacroBrowseDlg::OnInitDialog() {
    const BOOL result = CDialog::OnInitDialog();
    HWND tree = Item(IDC_BROWSE_TREE);
    if (tree != nullptr) {
        if (m_images != nullptr) {
            TreeView_SetImageList(tree, m_images, TVSIL_NORMAL);
        }
        InsertChildren(tree, m_root, TVI_ROOT);
        // On an empty tree nothing is selected, and ShowDescription below clears the text.
        if (HTREEITEM first = TreeView_GetRoot(tree)) {
            TreeView_SelectItem(tree, first);
        }
    }
    ShowDescription();
    return result;
}

CMacro* CMacroBrowseDlg::SelectedMacro() const {
    HWND tree = Item(IDC_BROWSE_TREE);
    HTREEITEM selected = tree != nullptr ? TreeView_GetSelection(tree) : nullptr;
    if (selected == nullptr) {
        return nullptr;
    }
    TVITEMA item{};
    item.mask = TVIF_PARAM;
    item.hItem = selected;
    // The lParam is the pointer InsertChildren stored when it inserted the item.
    return TreeView_GetItem(tree, &item) ? reinterpret_cast<CMacro*>(item.lParam) : nullptr;
}

void CMacroBrowseDlg::ShowDescription() {
    const CMacro* macro = SelectedMacro();
    // With no selection the description box is emptied.
    const std::string text = macro != nullptr ? macro->DescribeAction() : std::string();
    ::SetDlgItemTextA(Hwnd(), IDC_BROWSE_DESCRIPTION, text.c_str());
}

void CMacroBrowseDlg::OnOK() {
    // Reads the selection before EndDialog, while the tree control still exists.
    m_chosen = SelectedMacro();
    EndDialog(IDOK);
}

CMacro* BrowseForMacro(HWND parent, CMacro& root, HIMAGELIST images) {
    CMacroBrowseDlg dialog(root, images, parent);
    return dialog.DoModal() == IDOK ? dialog.Chosen() : nullptr;
}

} // namespace kv
