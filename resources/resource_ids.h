#pragma once
// Numbers of the resources the application shell takes from the language library (KvmRes.dll) and
// of the few the program file keeps for itself. Other subsystems keep their numbers beside their
// own string tables. Included by resource scripts and C++ code alike: plain #defines only.

// --- Kept by Keyvane.exe itself (shown when the language library cannot be used) ---
#define IDS_APP_RESLIB_MISSING 1 // "KVMRES.DLL was not found or its version is incorrect."
#define IDS_APP_ERROR_CAPTION 2  // "Keyvane Error"

// --- Icons (the program file has its own 128 too) ---
#define IDI_PROGRAM 128
#define IDI_TRAY_RECORDING 22000 // recording; first blink phase
#define IDI_TRAY_BLINK_OFF 22001 // second blink phase of playback and recording
#define IDI_TRAY_WINDOW 22002    // main window shown, hotkeys given back
#define IDI_TRAY_PLAYBACK 22003  // playback or a sequence; first blink phase

// --- Cursors ---
#define IDCUR_DRAG_MOVE 1000
#define IDCUR_LINK_HAND 1001
#define IDCUR_DRAG_COPY 1002

// --- Bitmaps ---
#define IDB_KIND_IMAGES 24000   // 16x16 pictures, one per macro kind (see image_list.h)
#define IDB_ABOUT_PICTURE 24002 // About dialog and setup wizard

// --- Strings of the shell ---
#define IDS_CAPTION_ERROR 10000 // message box caption with the error icon
#define IDS_CAPTION 10020       // message box caption otherwise
#define IDS_COMMON_WORDS 10056  // the 18 common words, "|"-separated, entry = kind code
