#pragma once
// Numbers of the editor's custom controls and small dialogs in the language library: the line-break
// choice, the enlarged text, the repeat count, and the calendar's today line. Included by resource
// scripts and C++ code alike: plain #defines only.

// --- Dialog templates (each number is also the string of the dialog's own help text) ---
#define IDD_SWITCH_TO_PLAY_KEYS 524
#define IDD_ENLARGED_EDIT 525
#define IDD_REPEAT 536

// --- Controls of 524: three radio buttons, one group ---
#define IDC_PLAYKEYS_FIRST 1096
#define IDC_PLAYKEYS_SECOND 1097
#define IDC_PLAYKEYS_THIRD 1098

// --- Controls of 525 ---
#define IDC_ENLARGED_TEXT 1100
// Insert buttons 1108-1121. A caption "Text\tN" opens position N of the insert menu's first submenu
// (menu 131); one without a tab opens that whole submenu. The positions: keys, combinations,
// function keys, cursor keys, date, time, clipboard, selection, input, file, currency, other,
// custom key.
#define IDC_ENLARGED_INSERT_FIRST 1108
#define IDC_ENLARGED_INSERT_LAST 1121

// --- Controls of 536 ---
#define IDC_REPEAT_COUNT 1256
#define IDC_REPEAT_SPIN 1257

// --- Strings ---
#define IDS_CALENDAR_TODAY 10115 // the calendar's today line; insert 1 is the day's short date
