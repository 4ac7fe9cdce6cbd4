#pragma once
// The help file: keyvane.chm in the program's folder, shown through HTML Help ("hhctrl.ocx", entry
// "HtmlHelpA", loaded on first use and kept for the run) at a topic by name. Without the file
// (checked once, by opening it for reading) or without the library or its entry, the fallback help
// call is made with command 11 instead.

#include <string>

namespace kv {

inline constexpr char kHelpFileName[] = "keyvane.chm";
inline constexpr char kDefaultHelpTopic[] = "index.htm";
inline constexpr unsigned kHelpFallbackCommand = 11; // HELP_FINDER

// The application calls this at start with its program folder (with or without the trailing
// backslash); the help file is looked for there. Calling it again checks for the file again.
void SetHelpFolder(std::string executableFolder);

// Shows `topic` of the help file; an empty topic shows kDefaultHelpTopic.
void ShowHelp(const std::string& topic);

// How ShowHelp goes about it, without showing anything: the HTML Help call with the file's path and
// the topic, or the fallback with its command.
struct HelpCall {
    bool htmlHelp = false;
    std::string file;     // the help file's full path (HTML Help)
    std::string topic;    // the topic given to HTML Help
    unsigned command = 0; // the fallback's command
};
HelpCall ResolveHelpCall(const std::string& topic);

// The fallback help call (the class library's own help: the program's WinHelp file at its
// contents); replaceable, for tests. Null restores the default.
using HelpFallback = void (*)(unsigned command);
void SetHelpFallback(HelpFallback fallback) noexcept;

} // namespace kv
