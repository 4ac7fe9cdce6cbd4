#pragma once
// Numbers of the macro model's strings in the language resource library.

#include <cstdint>
#include <initializer_list>
#include <string>

namespace kv {

namespace macro_strings {
inline constexpr uint32_t kHotkeyTaken = 10001;        // %1 hotkey text: held by another program
inline constexpr uint32_t kTakeFromShortcut = 10002;   // %1 hotkey text, %2 shortcut name
inline constexpr uint32_t kShortcutNotFreed = 10008;   // a desktop shortcut held it and kept it
inline constexpr uint32_t kShutdownOperations = 10139; // the operations' names, separated by '/'
inline constexpr uint32_t kBaseDescription = 10159;
inline constexpr uint32_t kDelaySeconds = 10160; // %1 seconds
inline constexpr uint32_t kDelayWindow = 10161;  // %1 window titles
inline constexpr uint32_t kVolumeMute = 10162;
inline constexpr uint32_t kVolumeAbsolute = 10163; // %1 level, %2 "%" or empty
inline constexpr uint32_t kVolumeUp = 10164;       // %1 step, %2 "%" or empty
inline constexpr uint32_t kVolumeDown = 10165;     // %1 step, %2 "%" or empty
inline constexpr uint32_t kFolder = 10173;         // %1 folder
inline constexpr uint32_t kPaste = 10174;          // %1 text
inline constexpr uint32_t kPlay = 10175;           // %1 speed text, %2 repeat text
inline constexpr uint32_t kPlayNoDelay = 10176;
inline constexpr uint32_t kPlayRepeat = 10177; // %1 count
inline constexpr uint32_t kExecute = 10178;    // %1 program name
inline constexpr uint32_t kExecuteMinimized = 10179;
inline constexpr uint32_t kExecuteActivate = 10180;
inline constexpr uint32_t kShutdownForce = 10198;
inline constexpr uint32_t kReplace = 10193; // %1 abbreviation, %2 text
inline constexpr uint32_t kDial = 10194;    // %1 connection
inline constexpr uint32_t kHangUp = 10195;  // %1 connection
inline constexpr uint32_t kBrowse = 10196;  // %1 address, %2 new-window text or empty
inline constexpr uint32_t kBrowseNewWindow = 10197;
inline constexpr uint32_t kReminderEvent = 10207; // %1 event description, %2 message
inline constexpr uint32_t kReminder = 10208;      // %1 message
inline constexpr uint32_t kSmartAdd = 10209;      // %1 target folder
inline constexpr uint32_t kLink = 10250;          // %1 target path, %2 target description
} // namespace macro_strings

// A macro string from the installed resource strings (empty when none are installed).
std::string LoadMacroString(uint32_t id);
// The same, with %1, %2 ... filled from `inserts`.
std::string FormatMacroString(uint32_t id, std::initializer_list<std::string> inserts);

} // namespace kv
