#pragma once
// Numbers of the macro tree's resources: the macro browser, the tree's context menu and the tree
// commands' strings. Included by the resource scripts and the C++ code alike: plain #defines only.

#define IDD_MACRO_BROWSE 545
#define IDC_BROWSE_TREE 1323
#define IDC_BROWSE_DESCRIPTION 1324

// The tree's context menu: its first popup is shown on a right click on a macro.
#define IDM_TREE_CONTEXT 133

#define IDS_CONFIRM_DELETE 10018   // %1: the macro's name
#define IDS_FIRST_CHILD_NAME 10057 // the first macro of a new folder
