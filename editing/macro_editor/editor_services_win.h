#pragma once
// What the macro editor asks the system: the titles of the open windows, the mixer's lines, the
// dial-up phone book, whether the URL handler library and a CD audio device exist, and the user's
// favorites. Every probe that fails at any step reports the service as missing.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv {

// Titles of the visible top-level windows of other processes that have a title, in enumeration
// order, leaving out the desktop ("Progman").
std::vector<std::string> OpenWindowTitles();

struct MixerLineItem {
    std::string text;        // the line's name (" - " and its volume control's), or six blanks and a source's
    int32_t controlId = -1;  // its volume control, -1 for a destination line without one
};
// Mixer 0's destination lines, each followed by its source lines that have a volume control; empty
// when there is no mixer or it cannot be read.
std::vector<MixerLineItem> MixerLines();

// The phone book's entry names through rasapi32.dll, loaded at run time; nothing when the service is
// missing or has no entries.
std::optional<std::vector<std::string>> DialUpEntries();

// Whether url.dll can be loaded.
bool HasUrlHandler();

// Whether a CD audio device opens.
bool HasCdAudio();

struct Favorite {
    std::string title; // the shortcut's file name without ".url"
    std::string url;
};
// The .url shortcuts of the user's Favorites folder and its subfolders (as submenus), shown as a popup
// menu at `screenPoint`; the chosen one, or nothing.
std::optional<Favorite> PickFavorite(HWND owner, POINT screenPoint);

// The path as `$(File:...)` can hold it: unchanged without ")", else its short form when that has
// none; nothing when neither works.
std::optional<std::string> PathForFileVariable(const std::string& path);

} // namespace kv
