#pragma once
// CSubscribeDialog: the news subscription offer (template 522). Subscribing starts a mail to the
// subscription mailbox (string 10260) with the user's mail program; every way out stores in
// "Subscribe" either -1 (never again) or the number of starts chosen from the remind-later menu
// (sub-menu 1 of menu 134, whose command ids are the counts).

#include <windows.h>

#include <string>

#include "framework/win/dialog_win.h"
#include "shell/version_resource.h"

namespace kv {

// The command line that starts the subscription mail.
std::string SubscriptionMailCommand(const std::string& address, const ProgramVersion& version);

class CSubscribeDialog : public CDialog {
public:
    // Ends with IDOK (subscribed), IDCANCEL (declined) or kRemindLater (a count was chosen).
    static constexpr INT_PTR kRemindLater = 1083;

    CSubscribeDialog(HWND owner, ProgramVersion version);

protected:
    void OnOK() override;
    void OnCancel() override;
    // Starts the mail program with `commandLine` (WinExec, shown normally; its result is ignored).
    virtual void StartMail(const std::string& commandLine);

private:
    // Pops up the remind-later menu at `where` and returns the chosen command id, 0 when dismissed.
    UINT TrackRemindMenu(HMENU menu, POINT where);
    void OnRemindLater();

    ProgramVersion m_version;
};

} // namespace kv
