#pragma once
// What the program's dialogs ask of the help: open the help file at a dialog's topic, and whether the
// in-place help pane is switched on. The dialog base knows no more of the help than this; the program
// installs its help at start. With nothing installed there is no help: F1 and the Help button do
// nothing and the pane stays hidden. Portable: no Windows headers.

#include <string>

namespace kv {

class IDialogHelp {
public:
    virtual ~IDialogHelp() = default;
    // Opens the help file at `topic` ("editmacro_help.htm" ...); an empty topic opens its default one.
    virtual void ShowTopic(const std::string& topic) = 0;
    // Whether the in-place help pane is switched on; asked on every pass of a dialog's modal loop.
    virtual bool InPlaceHelpOn() const = 0;
};

// The help every dialog uses from now on (not owned; null: none). Returns the one installed before.
// Installed and used on the user-interface thread.
IDialogHelp* InstallDialogHelp(IDialogHelp* help) noexcept;
// The installed help; null when there is none.
IDialogHelp* InstalledDialogHelp() noexcept;

// Installs `help` for the scope's lifetime and puts back the one installed before.
class DialogHelpScope {
public:
    explicit DialogHelpScope(IDialogHelp* help) noexcept : m_previous(InstallDialogHelp(help)) {}
    ~DialogHelpScope() { InstallDialogHelp(m_previous); }
    DialogHelpScope(const DialogHelpScope&) = delete;
    DialogHelpScope& operator=(const DialogHelpScope&) = delete;

private:
    IDialogHelp* m_previous;
};

} // namespace kv
