#pragma once
// Carrying out a handed-over request (run a macro, restore, back up, import, export) and the rule of
// when the main window may do so. The main window implements IHandoverHost; the file operations
// come through IHandoverFiles (handover_files.h for the real ones). Portable: no Windows headers.

#include "shell/app_messages.h"
#include "shell/files/file_operations.h"
#include "shell/startup/handover_block.h"

#include <cstdint>
#include <span>
#include <string>

namespace kv {

// Message shown when an export names a macro that does not exist; %1 is the path.
inline constexpr uint32_t kHandoverExportNotFound = 10032;

// What the main window knows when it is asked to carry out the pending request.
struct HandoverGate {
    bool pending = false;
    uint32_t busyCount = 0;
    MainState state = MainState::None;
    bool windowEnabled = false;       // no modal dialog or message box over the main window
    bool hotkeyInProgress = false;    // a hotkey's macro is running (it may sit in a modal loop)
    bool timerTickInProgress = false; // the periodic timer's work is running
};

// True when the pending request may be carried out now: it exists, no state change runs, the state
// is Tray or Window, nothing modal is open over the window, and no hotkey or timer tick is in the
// middle of walking the macro trees. Otherwise the request stays pending for a later tick.
bool MayProcessHandover(const HandoverGate& gate) noexcept;

// The file operations of requests. Each reports its failures through `questions`.
class IHandoverFiles {
public:
    virtual ~IHandoverFiles() = default;
    // The whole tree (`single` null) or one macro of it into an exchange file; the tree is left as it
    // was. False after a message.
    virtual bool Export(const std::string& path, CRootMacro& root, CMacro* single,
                        IFileQuestions& questions) = 0;
    // Merges an exchange file into `destination`. False when the file could not be read (after a
    // message); true also when the user cancelled part-way.
    virtual bool Import(const std::string& path, CRootMacro& destination, MergePolicy policy,
                        IFileQuestions& questions) = 0;
    virtual bool WriteBackup(const std::string& path, IFileQuestions& questions) = 0;
    virtual RestoreOutcome Restore(const std::string& path, RestorePolicies policies,
                                   IFileQuestions& questions) = 0;
};

// The main window as a request sees it.
class IHandoverHost {
public:
    virtual ~IHandoverHost() = default;
    virtual MainState State() const = 0;
    // Changes the main window's state (Tray to Window shows the window).
    virtual void ChangeState(MainState state) = 0;
    virtual CRootMacro& LocalRoot() = 0;
    // Runs a macro that a request named (its window-title filter has admitted the foreground window).
    virtual void RunMacro(CMacro& macro) = 0;
    // The program message box with string `stringId` and its inserts.
    virtual void ShowMessage(uint32_t stringId, std::span<const std::string> inserts) = 0;
    // The tree update count: raised while a request reads or changes the tree.
    virtual void RaiseTreeUpdate() = 0;
    virtual void LowerTreeUpdate() = 0;
    // An import or restore changed the tree: rebuild the tree view, update the detail pane and mark the
    // settings changed.
    virtual void TreeChanged() = 0;
    virtual IHandoverFiles& Files() = 0;
    // The questions and messages of the file operations (the program message box and the macro
    // question dialog).
    virtual IFileQuestions& FileQuestions() = 0;
};

// Carries out one request taken from the pending place. Codes 0 to 5 (new macros from a selection)
// and unknown codes are dropped.
void ProcessHandoverRequest(const HandoverRequest& request, IHandoverHost& host);

} // namespace kv
