#pragma once
// Numbers of the macro editor in the language library: its dialog and controls, the insert menu of
// variables, its icons and strings. Included by resource scripts and C++ code alike: plain #defines
// only.

// --- Dialog template (the number is also the string of the dialog's own help text) ---
#define IDD_EDIT_MACRO 504

// --- Common controls ---
#define IDC_ED_KIND 1027           // action combo; item data = kind code
#define IDC_ED_NAME 1016
#define IDC_ED_HOTKEY 1017         // hotkey entry control
#define IDC_ED_FILTER_ALL 1039     // radio group: filterMode 0, 1, 2
#define IDC_ED_FILTER_ONLY 1040
#define IDC_ED_FILTER_EXCEPT 1041
#define IDC_ED_FILTER_LIST 1042
#define IDC_ED_NOTIFY 1295
#define IDC_ED_UNAVAILABLE 1049    // shown instead of a kind's controls when its service is missing
#define IDC_ED_KIND_LABEL 1026
#define IDC_ED_NAME_LABEL 1046
#define IDC_ED_HOTKEY_LABEL 1047
#define IDC_ED_FILTER_GROUP 1050

// --- Text (1) ---
#define IDC_ED_TEXT_LABEL 1036
#define IDC_ED_TEXT 1028
#define IDC_ED_TEXT_INSERT 1021
#define IDC_ED_TYPE_KEYS 1095
#define IDC_ED_TEXT_ENLARGE 1101
// --- Recorded keys (2) ---
#define IDC_ED_RECORD 1030
#define IDC_ED_REPEAT 1032
#define IDC_ED_SPEED_LABEL 1253
#define IDC_ED_SPEED 1254
#define IDC_ED_SPEED_TEXT 1255
#define IDC_ED_MOUSE_MODE 1249
#define IDC_ED_WITH_MOUSE 1242
// --- Program (3) ---
#define IDC_ED_PROGRAM_LABEL 1037
#define IDC_ED_COMMAND 1029
#define IDC_ED_BROWSE_PROGRAM 1044
#define IDC_ED_MINIMIZED 1035
#define IDC_ED_ACTIVATE_RUNNING 1094
#define IDC_ED_START_DIR 1287
#define IDC_ED_START_DIR_LABEL 1288
// --- Window (4) ---
#define IDC_ED_WINDOW_LABEL 1038
#define IDC_ED_WINDOW_OPERATION 1034
#define IDC_ED_TITLE_LABEL 1105
#define IDC_ED_TITLE 1106
#define IDC_ED_RECT_LABEL 1235
#define IDC_ED_LEFT_LABEL 1227
#define IDC_ED_LEFT 1231
#define IDC_ED_TOP_LABEL 1228
#define IDC_ED_TOP 1232
#define IDC_ED_RECT_NOTE 1236
#define IDC_ED_RIGHT_LABEL 1229
#define IDC_ED_RIGHT 1233
#define IDC_ED_BOTTOM_LABEL 1230
#define IDC_ED_BOTTOM 1234
// --- Menu (5) ---
#define IDC_ED_MENU_POPUP 1270     // radio group: displayMode 0, 1, 2
#define IDC_ED_MENU_NEW 1271
#define IDC_ED_MENU_SEQUENCE 1276
#define IDC_ED_MENU_LABEL 1278
#define IDC_ED_MENU_REPEAT_LABEL 1280
#define IDC_ED_MENU_REPEAT 1272
#define IDC_ED_MENU_REPEAT_SPIN 1273
#define IDC_ED_MENU_FOREVER 1274
// --- Folder (6) ---
#define IDC_ED_FOLDER_LABEL 1043
#define IDC_ED_FOLDER 1018
#define IDC_ED_BROWSE_FOLDER 1045
// --- Volume (7) ---
#define IDC_ED_VOLUME_LINE_LABEL 1025
#define IDC_ED_VOLUME_LABEL 1056
#define IDC_ED_VOLUME 1019
#define IDC_ED_VOLUME_LINE 1055
// --- Replace (8) ---
#define IDC_ED_ABBREVIATION_LABEL 1023
#define IDC_ED_ABBREVIATION 1059
#define IDC_ED_REPLACEMENT_LABEL 1060
#define IDC_ED_REPLACEMENT 1061
#define IDC_ED_REPLACEMENT_INSERT 1051
#define IDC_ED_REPLACEMENT_ENLARGE 1102
// --- Dial-up (9) ---
#define IDC_ED_DIAL_LABEL 1048
#define IDC_ED_CONNECTION 1062
#define IDC_ED_HANG_UP 1243
// --- Web page (10) ---
#define IDC_ED_URL_LABEL 1052
#define IDC_ED_URL 1053
#define IDC_ED_FAVORITES 1054
#define IDC_ED_NEW_WINDOW 1107
// --- Shutdown (11) ---
#define IDC_ED_SHUTDOWN_LABEL 1058
#define IDC_ED_SHUTDOWN 1015
#define IDC_ED_FORCE 1011
// --- CD player (12) ---
#define IDC_ED_CD_LABEL 1063
#define IDC_ED_CD 1057
// --- Reminder (13) ---
#define IDC_ED_REMINDER_LABEL 1123
#define IDC_ED_REMINDER 1124
#define IDC_ED_SCHEDULE 1125
#define IDC_ED_SOUND 1126
// --- SmartAdd (14) ---
#define IDC_ED_TARGET_LABEL 1130
#define IDC_ED_TARGET 1132
#define IDC_ED_NEW_KIND_LABEL 1131
#define IDC_ED_NEW_KIND 1133
#define IDC_ED_COPY_SELECTION 1134
// --- Media player (15) ---
#define IDC_ED_PLAYER_LABEL 1240
#define IDC_ED_PLAYER 1241
// --- Delay (16) ---
#define IDC_ED_WAIT_TIME 1262      // radio group: waitForWindow 0, 1
#define IDC_ED_WAIT_WINDOW 1263
#define IDC_ED_SECONDS 1264
#define IDC_ED_SECONDS_SPIN 1265
#define IDC_ED_SECONDS_LABEL 1266
#define IDC_ED_WAIT_TITLES 1268
// --- Link (17) ---
#define IDC_ED_LINK_LABEL 1319
#define IDC_ED_LINK_DESCRIPTION 1322
#define IDC_ED_LINK_PATH 1320
#define IDC_ED_LINK_CHOOSE 1321

// --- Menu 131: the insert menu of variables ---
// Its first submenu holds, at positions 0 to 12, the parts the enlarged text's buttons open: keys,
// modifiers, function keys, cursor keys, date, time, clipboard, selection, input, file, delays,
// other, custom key. Command items read "Caption\t$(Template)".
#define IDM_INSERT 131
#define ID_INSERT_FILE 20057       // template takes the chosen file's path as %1
#define ID_INSERT_CUSTOM_KEY 20059 // template takes "modifiers,key" in hexadecimal as %1

// --- Commands of the reminder's schedule menu (menu 134's minutes) ---
#define ID_SCHEDULE_EDIT 9999

// --- Icons (16 x 16 on the buttons) ---
#define IDI_EDITOR_SCHEDULE 22004
#define IDI_EDITOR_RECORD 22054
#define IDI_EDITOR_REPEAT 22055

// --- Strings ---
#define IDS_ED_NO_NAME 10003
#define IDS_ED_EMPTY_FILTER_ENTRY 10004
#define IDS_ED_NO_TEXT 10005
#define IDS_ED_NO_COMMAND 10006
#define IDS_ED_NO_RECORDING 10007
#define IDS_ED_NO_FOLDER 10010
#define IDS_ED_BAD_VOLUME 10011
#define IDS_ED_NO_ABBREVIATION 10014
#define IDS_ED_BAD_TEXT 10015
#define IDS_ED_NO_URL 10016
#define IDS_ED_NO_VOLUME_LINE 10017
#define IDS_ED_LEAVE_MENU 10019
#define IDS_ED_NO_WINDOW_TITLE 10030
#define IDS_ED_NO_REMINDER_TEXT 10031
#define IDS_ED_BAD_RECTANGLE 10049
#define IDS_ED_PROGRAM_FILTER 10059     // file dialog filter, "|"-separated
#define IDS_ED_FOLDER_TITLE 10064
#define IDS_ED_SOUND_FILTER 10104
#define IDS_ED_WINDOW_OPERATIONS 10137  // "/"-separated, index = operation
#define IDS_ED_SHUTDOWN_OPERATIONS 10139
#define IDS_ED_CD_OPERATIONS 10149
#define IDS_ED_PLAYER_OPERATIONS 10151
#define IDS_ED_MOUSE_MODES 10152
#define IDS_ED_SPEED_LABELS 10153       // 16 labels, "|"-separated, one per speed pair
#define IDS_ED_DEFAULT_NAME 10155       // %1 kind's name, %2 detail
#define IDS_ED_NAME_CUT 10156           // appended to a default name cut to 37 characters
#define IDS_ED_LINK_CYCLE 10251
#define IDS_ED_PATH_PARENTHESIS 10252   // %1 the path: it holds ")" and has no short form
#define IDS_ED_SCHEDULE_EDIT 10253      // the schedule menu's item that opens the event editor
#define IDS_ED_FILE_FILTER 10254        // the insert menu's file dialog filter
#define IDS_ED_BAD_SECONDS 10255        // the delay is no number from 0 to 100000
