#pragma once
// The class library's dialog: a template of the resource module (the language library) by number,
// a few virtuals (OnInitDialog, OnOK, OnCancel, DoDataExchange) and handlers bound by message or by
// control id and notification code. The window is tied to the object from its first message to
// WM_NCDESTROY; copies are not allowed.
//
// DoModal runs its own modal loop rather than the system's, so that the application's message
// filter and the dialog's PreTranslateMessage see every message taken from the queue (thread
// messages included), and OnModalLoopPass runs on every pass. An exception thrown by a handler ends
// the dialog and is rethrown by DoModal (see procedure_guard_win.h).
//
// The dialog is created for the resource module's instance, so its controls and the icons and
// bitmaps its template names come from the language library; custom control classes must be
// registered with CS_GLOBALCLASS.

#include <windows.h>

#include <cstdint>
#include <utility>

#include "framework/win/message_map_win.h"

namespace kv {

class CDataExchange;

// The application's message filter: sees every message the class library's modal loops take from
// the queue, before the dialog does; may change the message (for example give a thread message a
// target window) and returns true when it has consumed it. One per process, set at start.
using AppMessageFilter = bool (*)(MSG& message);
void SetAppMessageFilter(AppMessageFilter filter) noexcept;

class CDialog {
public:
    explicit CDialog(uint32_t templateId, HWND parent = nullptr);
    virtual ~CDialog();
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // Runs the dialog modally; returns what EndDialog was given, or -1 when the template is missing
    // or the dialog could not be created (or the message loop received WM_QUIT, which is posted again).
    INT_PTR DoModal();
    // Creates the dialog modeless; false when it could not.
    bool Create();
    // Ends a modal run with `result`; destroys a modeless dialog.
    void EndDialog(INT_PTR result) noexcept;

    // Moves data between the controls and the members (DoDataExchange). Saving validates; on a
    // failure the user has been told, the focus is on the control, and the result is false.
    bool UpdateData(bool saveAndValidate);

    HWND Hwnd() const noexcept { return m_hwnd; }
    HWND Item(int controlId) const noexcept { return ::GetDlgItem(m_hwnd, controlId); }
    uint32_t TemplateId() const noexcept { return m_templateId; }
    HWND Parent() const noexcept { return m_parent; }
    bool IsModal() const noexcept { return m_modal; }

protected:
    // Default: UpdateData(false); returns TRUE to let the system set the focus.
    virtual BOOL OnInitDialog();
    // Default: ends with IDOK when UpdateData(true) succeeds.
    virtual void OnOK();
    // Default: ends with IDCANCEL.
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange& dx);

    // Messages of the modal loop addressed to this dialog or its controls, after the application's
    // filter. Default: the dialog manager's keyboard handling. True when consumed.
    virtual bool PreTranslateMessage(MSG& message);
    // Runs before every message the modal loop waits for.
    virtual void OnModalLoopPass() {}
    // Whether DoModal shows the dialog after its initialisation (a dialog may start hidden).
    virtual bool ShowOnModalStart() const { return true; }

    // Bound handlers first, then IDOK/IDCANCEL commands. Returns what a dialog procedure returns;
    // message results go through SetDlgResult.
    virtual INT_PTR DialogProc(UINT message, WPARAM wParam, LPARAM lParam);

    void OnMessage(UINT message, MessageMap::MessageHandler handler) {
        m_messages.OnMessage(message, std::move(handler));
    }
    void OnCommand(UINT id, MessageMap::CommandHandler handler) {
        m_messages.OnCommand(id, std::move(handler));
    }
    void OnCommand(UINT id, UINT code, MessageMap::CommandHandler handler) {
        m_messages.OnCommand(id, code, std::move(handler));
    }
    void OnNotify(UINT id, UINT code, MessageMap::NotifyHandler handler) {
        m_messages.OnNotify(id, code, std::move(handler));
    }

private:
    static INT_PTR CALLBACK StaticDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    HWND CreateFromTemplate();
    void RunModalLoop();
    INT_PTR SetDlgResult(UINT message, LRESULT result);

    uint32_t m_templateId;
    HWND m_parent;
    HWND m_hwnd = nullptr;
    bool m_modal = false;
    bool m_continueModal = false;
    INT_PTR m_result = -1;
    MessageMap m_messages;
};

} // namespace kv
