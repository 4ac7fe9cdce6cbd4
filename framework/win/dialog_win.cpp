/*
 * Runs dialogs built from resource templates, either modal with their own message loop or
 * modeless. A static dialog procedure ties each window to its CDialog through DWLP_USER, using the
 * thread-local t_creating for messages that arrive during creation. Every handler runs through
 * GuardedCall, which parks exceptions as a pending UI exception. The modal loop stops when
 * EndDialog clears m_continueModal, when an exception is pending, or on WM_QUIT; DoModal rethrows
 * the parked exception after the window is gone.
 */
#include "framework/win/dialog_win.h"

#include <atomic>
#include <utility>

#include "framework/win/data_exchange_win.h"
#include "framework/win/procedure_guard_win.h"
#include "framework/win/resource_module_win.h"

namespace kv {

namespace {
// Read on every pass of each modal loop, so a newly set filter applies from the next message.
std::atomic<AppMessageFilter> g_appFilter{nullptr};
// The dialog being created on this thread: its first messages arrive before
// CreateDialogIndirectParam returns, some of them before WM_INITDIALOG.
thread_local CDialog* t_creating = nullptr;
} // namespace

void SetAppMessageFilter(AppMessageFilter filter) noexcept {
    g_appFilter.store(filter);
}

CDialog::CDialog(uint32_t templateId, HWND parent) : m_templateId(templateId), m_parent(parent) {}

CDialog::~CDialog() {
    if (m_hwnd != nullptr) {
        ::DestroyWindow(m_hwnd);
    }
}

HWND CDialog::CreateFromTemplate() {
    const DLGTEMPLATE* dialogTemplate = FindResDialog(m_templateId);
    // A dialog that already has a window is not created again.
    if (dialogTemplate == nullptr || m_hwnd != nullptr) {
        return nullptr;
    }
    // Saving and restoring the previous value lets a dialog be created while another dialog's
    // creation on this thread is still under way, for example from its WM_INITDIALOG.
    CDialog* const outer = std::exchange(t_creating, this);
    const HWND hwnd =
        ::CreateDialogIndirectParamA(ResourceModule(), dialogTemplate, m_parent, &CDialog::StaticDialogProc,
                                     reinterpret_cast<LPARAM>(this));
    t_creating = outer;
    return hwnd;
}

INT_PTR CDialog::DoModal() {
    m_modal = true;
    m_continueModal = true;
    m_result = -1;
    // The owner is disabled while the dialog runs, as the system's modal dialogs do.
    const bool enableParent = m_parent != nullptr && ::IsWindowEnabled(m_parent);
    if (enableParent) {
        ::EnableWindow(m_parent, FALSE);
    }
    const HWND hwnd = CreateFromTemplate();
    // The dialog stays hidden when it already ended during creation, when an exception is pending,
    // or when ShowOnModalStart returns false.
    if (hwnd != nullptr && m_continueModal && !HasPendingUiException() && ShowOnModalStart()) {
        ::ShowWindow(hwnd, SW_SHOWNORMAL);
    }
    if (hwnd != nullptr) {
        RunModalLoop();
    }
    if (enableParent) {
        ::EnableWindow(m_parent, TRUE);
        if (m_hwnd != nullptr && ::GetActiveWindow() == m_hwnd) {
            ::SetActiveWindow(m_parent);
        }
    }
    if (m_hwnd != nullptr) {
        ::DestroyWindow(m_hwnd);
    }
    m_modal = false;
    // Rethrown only after the owner is enabled again and the window destroyed, so the exception
    // leaves no disabled owner behind.
    if (std::exception_ptr error = TakePendingUiException()) {
        std::rethrow_exception(error);
    }
    return m_result;
}

void CDialog::RunModalLoop() {
    MSG message;
    while (m_continueModal && m_hwnd != nullptr && !HasPendingUiException()) {
        GuardedCall(
            [&] {
                OnModalLoopPass();
                return 0;
            },
            0);
        if (!m_continueModal || HasPendingUiException()) {
            break;
        }
        const BOOL got = ::GetMessageA(&message, nullptr, 0, 0);
        if (got == 0) {
            // WM_QUIT ends every modal loop in turn.
            ::PostQuitMessage(static_cast<int>(message.wParam));
            m_result = -1;
            break;
        }
        if (got == -1) {
            m_result = -1;
            break;
        }
        const AppMessageFilter filter = g_appFilter.load();
        // A filter or PreTranslateMessage that throws counts as having handled the message, so the
        // message is neither translated nor dispatched.
        if (filter != nullptr && GuardedCall([&] { return filter(message); }, true)) {
            continue;
        }
        if (GuardedCall([&] { return PreTranslateMessage(message); }, true)) {
            continue;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
}

bool CDialog::Create() {
    m_modal = false;
    return CreateFromTemplate() != nullptr;
}

void CDialog::EndDialog(INT_PTR result) noexcept {
    if (m_modal) {
        // Only stops the loop; DoModal destroys the window once the loop returns.
        m_result = result;
        m_continueModal = false;
        if (m_hwnd != nullptr) {
            ::ShowWindow(m_hwnd, SW_HIDE);
            // Ended from a sent message, the modal loop may be waiting in GetMessage: wake it.
            ::PostMessageA(m_hwnd, WM_NULL, 0, 0);
        }
    } else if (m_hwnd != nullptr) {
        ::DestroyWindow(m_hwnd);
    }
}

bool CDialog::PreTranslateMessage(MSG& message) {
    if (m_hwnd == nullptr) {
        return false;
    }
    // Messages for windows outside this dialog go on to normal dispatch.
    if (message.hwnd != m_hwnd && !::IsChild(m_hwnd, message.hwnd)) {
        return false;
    }
    return ::IsDialogMessageA(m_hwnd, &message) != FALSE;
}

BOOL CDialog::OnInitDialog() {
    UpdateData(false);
    return TRUE;
}

void CDialog::OnOK() {
    // A failed validation leaves the dialog open, with the focus on the offending control.
    if (UpdateData(true)) {
        EndDialog(IDOK);
    }
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::DoDataExchange(CDataExchange&) {}

bool CDialog::UpdateData(bool saveAndValidate) {
    CDataExchange dx(m_hwnd, saveAndValidate);
    try {
        DoDataExchange(dx);
    } catch (const DataExchangeFailure&) {
        return false;
    }
    return true;
}

INT_PTR CDialog::SetDlgResult(UINT message, LRESULT result) {
    switch (message) {
    // These return their result directly rather than through DWLP_MSGRESULT.
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
    case WM_INITDIALOG:
        return static_cast<INT_PTR>(result);
    default:
        ::SetWindowLongPtrA(m_hwnd, DWLP_MSGRESULT, result);
        return TRUE;
    }
}

INT_PTR CDialog::DialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // Returns OnInitDialog's value directly, as the system expects for WM_INITDIALOG.
        return OnInitDialog();
    }
    LRESULT result = 0;
    if (m_messages.Dispatch(message, wParam, lParam, result)) {
        return SetDlgResult(message, result);
    }
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        if (LOWORD(wParam) == IDOK) {
            OnOK();
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            OnCancel();
            return TRUE;
        }
    }
    return FALSE;
}

INT_PTR CALLBACK CDialog::StaticDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CDialog*>(::GetWindowLongPtrA(hwnd, DWLP_USER));
    // The first message of the window being created claims t_creating. The m_hwnd check keeps a
    // dialog that is already attached from being bound to a second window.
    if (self == nullptr && t_creating != nullptr && t_creating->m_hwnd == nullptr) {
        self = std::exchange(t_creating, nullptr);
        self->m_hwnd = hwnd;
        ::SetWindowLongPtrA(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
    }
    if (self == nullptr) {
        return FALSE;
    }
    const INT_PTR result =
        GuardedCall([&] { return self->DialogProc(message, wParam, lParam); }, INT_PTR{FALSE});
    // An exception from a modal dialog's handler ends its loop, and DoModal then rethrows it.
    if (HasPendingUiException() && self->m_modal) {
        self->m_continueModal = false;
    }
    // WM_NCDESTROY is the window's last message, so the link is cut here; afterwards the CDialog
    // may be destroyed or create a new window.
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrA(hwnd, DWLP_USER, 0);
        self->m_hwnd = nullptr;
    }
    return result;
}

} // namespace kv
