#pragma once
// Numbers of the shell's small dialogs (About, the note with its show-again box, the subscription
// offer), their controls, menu 134 and their strings, and of the dialog base's strings. Included by
// resource scripts and C++ code alike: plain #defines only.

// --- Dialog templates ---
#define IDD_ABOUT 501
#define IDD_MESSAGE_WITH_OPTION 514
#define IDD_SUBSCRIBE 522

// --- Controls of the About dialog ---
#define IDC_ABOUT_VERSION 1014    // format: major, minor, build, note text
#define IDC_ABOUT_PICTURE 1064    // the picture, drawn stretched
#define IDC_ABOUT_LINK 1065       // the web page; opened when clicked
#define IDC_ABOUT_NAME 1127       // bold label; its font is the model of the bold font
#define IDC_ABOUT_COPYRIGHT 1128  // bold label
#define IDC_ABOUT_WEB_LABEL 1129  // bold label
#define IDC_ABOUT_CREDIT 1314     // the translation credit (bold); hidden for the English library
#define IDC_ABOUT_TRANSLATOR 1315 // hidden with the credit

// --- Controls of the note and of the subscription offer ---
#define IDC_NOTE_SHOW_AGAIN 1070
#define IDC_NOTE_TEXT 1071
#define IDC_SUBSCRIBE_LATER 1083 // pops up the numbers of starts

// --- Menu 134: small choice menus ---
#define IDM_SMALL_CHOICES 134
#define IDM_SMALL_CHOICES_MINUTES 0 // sub-menu: minutes for reminders (command id = minutes)
#define IDM_SMALL_CHOICES_STARTS 1  // sub-menu: starts before the offer returns (command id = count)

// --- Strings ---
#define IDS_SCROLL_NOTE 10086 // the in-place help pane's "more follows" note
#define IDS_ABOUT_NOTE 10154  // the About dialog's note; what follows the first "/" is shown
#define IDS_NOTE0_TITLE 10066
#define IDS_NOTE0_TEXT 10067
#define IDS_NOTE1_TEXT 10096
#define IDS_NOTE1_TITLE 10097
#define IDS_NOTE2_TEXT 10098
#define IDS_NOTE2_TITLE 10099
#define IDS_NOTE3_TEXT 10157
#define IDS_NOTE3_TITLE 10158
#define IDS_SUBSCRIBE_ADDRESS 10260 // the mailbox the subscription mail goes to
