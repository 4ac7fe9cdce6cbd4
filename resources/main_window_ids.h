#pragma once
// Numbers of the main window: its template, menus, controls, commands and strings. Included by the
// resource scripts and the C++ code alike: plain #defines only.

// --- Templates and menus ---
#define IDD_MAIN_WINDOW 502
#define IDM_TRAY 130
#define IDM_MAIN_MENU_BAR 136 // the main window's menu bar; its third popup is the network menu

// --- Controls of the main window ---
#define IDC_MACRO_TREE 1007
#define IDC_HOTKEY_TEXT 1008
#define IDC_HOTKEY_LABEL 1104 // "label for macros/label for replace macros"
#define IDC_DESCRIPTION 1026
#define IDC_SCHEDULE 1009
#define IDC_EDIT 1010
#define IDC_NEW 1012
#define IDC_DELETE 1013
#define IDC_AUTOSTART 1024
#define IDC_DETAIL_FRAME 1237
#define IDC_TREE_LABEL 1252

// --- Commands ---
#define IDC_CMD_EXPORT_ALL 20022
#define IDC_CMD_IMPORT 20023
#define IDC_CMD_SHOW_WINDOW 20024
#define IDC_CMD_OPTIONS 20025
#define IDC_CMD_SCHEDULER 20026
#define IDC_CMD_SETUP_WIZARD 20049
#define IDC_CMD_NEW_IN_FOLDER 20050
#define IDC_CMD_MOVE_UP 20051
#define IDC_CMD_MOVE_DOWN 20052
#define IDC_CMD_EXPORT_MACRO 20053
#define IDC_CMD_REFERENCE_CARD 20054
#define IDC_CMD_NET_CONNECT 20070
#define IDC_CMD_NET_DISCONNECT 20071
#define IDC_CMD_NET_SETTINGS 20072
#define IDC_CMD_NET_RESYNC 20073
#define IDC_CMD_DUPLICATE 20076
#define IDC_CMD_CHECK_UPDATES 20078
#define IDC_CMD_BACKUP 20079
#define IDC_CMD_RESTORE 20080
// The class library's application commands.
#define IDC_CMD_APP_ABOUT 0xE140
#define IDC_CMD_APP_EXIT 0xE141
#define IDC_CMD_HELP_INDEX 0xE142
#define IDC_CMD_HELP_FINDER 0xE143
#define IDC_CMD_HELP 0xE146
#define IDC_CMD_DEFAULT_HELP 0xE147

// The dialog result that has the setup wizard run and the main window start again.
#define KV_RESULT_SETUP_WIZARD 20049

// --- Strings ---
#define IDS_TRAY_TOOLTIP 10058          // Tray and Window
#define IDS_TRAY_TOOLTIP_RECORDING 10060
#define IDS_TRAY_TOOLTIP_PLAYBACK 10061 // playback or a sequence
#define IDS_FILTER_EXCHANGE 10065       // file dialog filter of exchange files
#define IDS_FILTER_BACKUP 10249         // file dialog filter of backup files
