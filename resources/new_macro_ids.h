#pragma once
// Resources of new macros made from a selection.

// The kind menu: its first popup offers the kinds by request code (commands 1 to 5); the popup's own
// text is the title band's.
#define IDM_NEW_MACRO_KIND 135
#define IDC_NEW_MACRO_TEXT 1
#define IDC_NEW_MACRO_PROGRAM 2
#define IDC_NEW_MACRO_FOLDER 3
#define IDC_NEW_MACRO_WEB_PAGE 4
#define IDC_NEW_MACRO_REMINDER 5
