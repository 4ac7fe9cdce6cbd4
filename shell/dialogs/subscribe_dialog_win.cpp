/*
 * Builds the subscription mail command and runs the subscription dialog. Each of its three ways
 * out (OK, Cancel, a remind-later choice) records in the settings' subscribe value whether and
 * when to offer again, marks the settings changed and ends the dialog with its own result.
 */
#include "shell/dialogs/subscribe_dialog_win.h"

#include <cstdio>

#include "framework/win/handle_win.h"
#include "framework/win/resource_module_win.h"
#include "resources/dialog_ids.h"
#include "shell/settings/settings.h"

namespace kv {

// The subject is cut to 63 characters; version 3.2 build 150 gives ?subject=KVBD 3.2 (build 150),
// which is appended after mailto: and the address.
std::string SubscriptionMailCommand(const std::string& address, const ProgramVersion& version) {
    char subject[64];
    std::snprintf(subject, sizeof subject, "?subject=KVBD %u.%u (build %lu)",
                  static_cast<unsigned>(version.major), static_cast<unsigned>(version.minor),
                  static_cast<unsigned long>(version.build));
    return "rundll32 url.dll,FileProtocolHandler mailto:" + address + subject;
}

CSubscribeDialog::CSubscribeDialog(HWND owner, ProgramVersion version)
    : CDialog(IDD_SUBSCRIBE, owner), m_version(version) {
    OnCommand(IDC_SUBSCRIBE_LATER, BN_CLICKED, [this] { OnRemindLater(); });
}

void CSubscribeDialog::StartMail(const std::string& commandLine) {
    ::WinExec(commandLine.c_str(), SW_SHOWNORMAL);
}

// TPM_RETURNCMD makes the call return the chosen id instead of sending a command, and TPM_NONOTIFY
// keeps the menu from notifying the dialog.
UINT CSubscribeDialog::TrackRemindMenu(HMENU menu, POINT where) {
    return static_cast<UINT>(::TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_NONOTIFY | TPM_RETURNCMD, where.x,
                                              where.y, 0, Hwnd(), nullptr));
}

void CSubscribeDialog::OnOK() {
    StartMail(SubscriptionMailCommand(LoadResString(IDS_SUBSCRIBE_ADDRESS), m_version));
    AppSettings().subscribe = -1;
    AppSettings().MarkChanged();
    EndDialog(IDOK);
}

void CSubscribeDialog::OnCancel() {
    AppSettings().subscribe = -1;
    AppSettings().MarkChanged();
    EndDialog(IDCANCEL);
}

void CSubscribeDialog::OnRemindLater() {
    UniqueHmenu menu(LoadResMenu(IDM_SMALL_CHOICES));
    const HMENU starts = menu ? ::GetSubMenu(menu.get(), IDM_SMALL_CHOICES_STARTS) : nullptr;
    if (starts == nullptr) {
        return;
    }
    RECT button{};
    ::GetWindowRect(Item(IDC_SUBSCRIBE_LATER), &button);
    // The menu opens at the button's lower-left corner in screen coordinates; choosing command id
    // 5 stores 5.
    const UINT chosen = TrackRemindMenu(starts, POINT{button.left, button.bottom});
    if (chosen == 0) {
        return; // dismissed: the offer stays open
    }
    AppSettings().subscribe = static_cast<int32_t>(chosen);
    AppSettings().MarkChanged();
    EndDialog(kRemindLater);
}

} // namespace kv
