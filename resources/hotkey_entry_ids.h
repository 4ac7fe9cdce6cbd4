#pragma once
// Numbers of the hotkey entry control's strings and of the custom key dialog in the language library.
// Included by resource scripts and C++ code alike: plain #defines only.

#define IDD_CUSTOM_KEY 526
#define IDC_CUSTOM_KEY_HOTKEY 1103 // the standard hotkey control

#define IDS_HOTKEY_TAKEN 10028 // question: take a combination that is in use, %1 = who uses it
#define IDS_HOTKEY_NONE 10142  // the control's text while it holds nothing
