/*
 * Chooses between HTML Help and the fallback on each request and makes the call. One process-wide
 * HelpState holds the folder, the cached answer to whether the file exists, the loaded library
 * with its entry and the fallback. SetHelpFolder belongs before the first request, because the
 * file check is cached until the folder is set again. ResolveHelpCall picks the route and ShowHelp
 * carries it out.
 */
#include "shell/dialogs/help_win.h"

#include <windows.h>

#include <optional>

#include "framework/win/handle_win.h"

namespace kv {

namespace {

using HtmlHelpFunction = HWND(WINAPI*)(HWND, LPCSTR, UINT, DWORD_PTR);
constexpr UINT kHhDisplayTopic = 0; // HH_DISPLAY_TOPIC

// The help state of the run; touched on the user-interface thread only.
struct HelpState {
    std::string folder;             // with its trailing backslash
    std::optional<bool> fileExists; // checked once per folder
    UniqueHmodule library;          // hhctrl.ocx, once loaded kept for the run
    HtmlHelpFunction htmlHelp = nullptr;
    bool libraryTried = false;
    HelpFallback fallback = nullptr;
};

HelpState& State() {
    static HelpState state;
    return state;
}

std::string HelpFilePath() {
    return State().folder + kHelpFileName;
}

// Opening the file for reading counts one that cannot be opened as absent; the handle closes as
// soon as the check is done.
bool HelpFileExists() {
    HelpState& state = State();
    if (!state.fileExists) {
        UniqueFileHandle file(::CreateFileA(HelpFilePath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        state.fileExists = static_cast<bool>(file);
    }
    return *state.fileExists;
}

HtmlHelpFunction HtmlHelpEntry() {
    HelpState& state = State();
    // The load is tried only once: a failed load or a missing entry leaves htmlHelp null for the
    // rest of the run, so every request goes to the fallback.
    if (!state.libraryTried) {
        state.libraryTried = true;
        state.library.reset(::LoadLibraryA("hhctrl.ocx"));
        if (state.library) {
            state.htmlHelp = reinterpret_cast<HtmlHelpFunction>(
                reinterpret_cast<void*>(::GetProcAddress(state.library.get(), "HtmlHelpA")));
        }
    }
    return state.htmlHelp;
}

// Replaces the executable's extension with .hlp, but only when no backslash follows the last dot,
// so a dot in a folder name is left alone: C:\a.b\prog.exe gives C:\a.b\prog.hlp, and C:\a.b\prog
// gives C:\a.b\prog.hlp.
void DefaultFallback(unsigned command) {
    // The class library's own help is the program's WinHelp file, named after the program.
    char path[MAX_PATH * 2] = {};
    const DWORD length = ::GetModuleFileNameA(nullptr, path, sizeof path);
    std::string file(path, length);
    const size_t dot = file.rfind('.');
    if (dot != std::string::npos && file.find('\\', dot) == std::string::npos) {
        file.resize(dot);
    }
    file += ".hlp";
    ::WinHelpA(nullptr, file.c_str(), command, 0);
}

} // namespace

void SetHelpFolder(std::string executableFolder) {
    // An empty folder stays empty, so the file is then looked for by its bare name.
    if (!executableFolder.empty() && executableFolder.back() != '\\' && executableFolder.back() != '/') {
        executableFolder += '\\';
    }
    State().folder = std::move(executableFolder);
    // Clearing the cached answer makes the next request check the new folder.
    State().fileExists.reset();
}

void SetHelpFallback(HelpFallback fallback) noexcept {
    State().fallback = fallback;
}

HelpCall ResolveHelpCall(const std::string& topic) {
    HelpCall call;
    if (HelpFileExists() && HtmlHelpEntry() != nullptr) {
        call.htmlHelp = true;
        call.file = HelpFilePath();
        call.topic = topic.empty() ? kDefaultHelpTopic : topic;
    } else {
        call.command = kHelpFallbackCommand;
    }
    return call;
}

void ShowHelp(const std::string& topic) {
    const HelpCall call = ResolveHelpCall(topic);
    if (call.htmlHelp) {
        // The entry is non-null here: ResolveHelpCall chose HTML Help only after it returned
        // non-null, and nothing clears it.
        HtmlHelpEntry()(nullptr, call.file.c_str(), kHhDisplayTopic,
                        reinterpret_cast<DWORD_PTR>(call.topic.c_str()));
        return;
    }
    const HelpFallback fallback = State().fallback;
    (fallback != nullptr ? fallback : &DefaultFallback)(call.command);
}

} // namespace kv
