#pragma once
// CSpecialDialog: the base of the program's own dialogs. On top of the class library's dialog it
// adds in-place help: a pane at the bottom of the dialog (CInPlaceHelp) that explains the control
// under the mouse or the control the keyboard is in, with the string whose number is the control's
// id. The pane follows the setting "In-place help" while the dialog runs: the setting is asked of the
// installed dialog help (dialog_help.h) on every pass of the modal loop, and showing the pane grows
// the dialog by the pane's height (hiding it shrinks the dialog) so that it stays centred where it
// was. F1 and the Help button (IDHELP) open the dialog's topic of the help file through the same
// dialog help. Without one installed the pane stays hidden and F1 does nothing.

#include <windows.h>

#include <cstdint>
#include <string>

#include "editing/dialog_base/in_place_help_win.h"
#include "framework/win/dialog_win.h"

namespace kv {

class CSpecialDialog : public CDialog {
public:
    CSpecialDialog(uint32_t templateId, HWND parent = nullptr);

    // The help text for a control or command id: the string with that number; false when there is
    // none. Dialogs may override it.
    virtual bool GetHelpText(std::string& text, uint32_t id);

    // The dialog's topic of the help file ("editmacro_help.htm" ...); empty for the default topic.
    void SetHelpTopic(std::string topic) { m_helpTopic = std::move(topic); }
    const std::string& HelpTopic() const noexcept { return m_helpTopic; }

    bool IsPaneShown() const noexcept { return m_paneShown; }
    // The height the dialog grows by when the pane is shown, in pixels (0 before initialisation).
    int PaneHeight() const noexcept { return m_paneHeight; }
    // The control or command whose help is shown; 0 for the dialog's own text.
    int CurrentHelpId() const noexcept { return m_currentHelpId; }
    const CInPlaceHelp& Pane() const noexcept { return m_pane; }

    // The help id for window `window` of this dialog: its control id, the combo box's id for the
    // edit inside a combo box, and 0 for the dialog itself and for windows outside it.
    int HelpIdOf(HWND window) const;

protected:
    // Base initialisation, then (unless the dialog has no in-place help) the pane, shown or hidden
    // as the setting says, and the dialog centred. Derived dialogs call it first.
    BOOL OnInitDialog() override;
    bool PreTranslateMessage(MSG& message) override;
    void OnModalLoopPass() override;

    // For dialogs without in-place help; call before the dialog is created.
    void SetNoInPlaceHelp() noexcept { m_noHelp = true; }
    // Shows the help for `id` (the rules of the pane's text choice).
    void ShowHelpFor(int id);

private:
    void ShowPane(bool show);
    void LayoutPane();
    void ShowOwnText();
    void CenterOnOwner();
    void OnMenuSelect(WPARAM wParam);

    CInPlaceHelp m_pane;
    bool m_paneShown = false;
    int m_paneHeight = 0;
    int m_unit = 0;  // four vertical dialog units in pixels
    int m_inset = 0; // four horizontal dialog units in pixels
    int m_currentHelpId = 0;
    bool m_helpSuppressed = false;
    POINT m_lastMouse{-32768, -32768};
    bool m_resizing = false;
    bool m_noHelp = false;
    std::string m_helpTopic;
};

} // namespace kv
