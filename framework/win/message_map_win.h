#pragma once
// Handlers bound by message, or by control id and notification code, for the class library's
// windows and dialogs. Bind in the constructor; a later binding for the same message or control
// takes precedence over an earlier one, so a derived class overrides its base's.

#include <windows.h>

#include <functional>
#include <vector>

namespace kv {

class MessageMap {
public:
    using MessageHandler = std::function<LRESULT(WPARAM, LPARAM)>;
    using CommandHandler = std::function<void()>;
    using NotifyHandler = std::function<LRESULT(NMHDR&)>;

    void OnMessage(UINT message, MessageHandler handler);
    // WM_COMMAND from control, menu item or accelerator `id`, any notification code.
    void OnCommand(UINT id, CommandHandler handler);
    // WM_COMMAND from control `id` with notification `code` (BN_CLICKED, EN_CHANGE ...).
    void OnCommand(UINT id, UINT code, CommandHandler handler);
    // WM_NOTIFY from control `id` with notification `code`.
    void OnNotify(UINT id, UINT code, NotifyHandler handler);

    // Runs the handler for this message, if one is bound; true when one ran, with its result.
    bool Dispatch(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) const;

private:
    enum class Kind { Message, Command, CommandCode, Notify };
    struct Entry {
        Kind kind;
        UINT key;  // message or control id
        UINT code; // notification code (CommandCode, Notify)
        MessageHandler onMessage;
        CommandHandler onCommand;
        NotifyHandler onNotify;
    };
    std::vector<Entry> m_entries;
};

} // namespace kv
