#pragma once
// CEditMacroDlg: the dialog in which a macro is made or changed (dialog 504). One template holds the
// controls of every kind; choosing a kind shows its controls and hides the others. The dialog works on
// the caller's pointer to the macro: OK may replace the object by one of another class, which keeps
// the old one's guid, parent and tree item. The caller's pointer then points to the new object, which
// the caller takes with TakeReplacement and puts in the old one's place; the old object is left alone.
//
// The files of the dialog: edit_macro_dlg_win.cpp (construction, initialisation, OK),
// edit_macro_kinds_win.cpp (which controls each kind shows, enabling rules, kind change),
// edit_macro_exchange_win.cpp (the fields and the controls, writing the macro),
// edit_macro_commands_win.cpp (the buttons).

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editing/controls/kind_combo_win.h"
#include "editing/dialog_base/special_dialog_win.h"
#include "editing/macro_editor/editor_host.h"
#include "editing/macro_editor/editor_rules.h"
#include "framework/macro_guid.h"
#include "macros/event_array.h"
#include "macros/hotkey.h"
#include "scheduler/timer_event.h"

namespace kv {

class CMacro;

class CEditMacroDlg : public CSpecialDialog {
public:
    // Copies the macro's values into the dialog's fields; a reminder also takes its schedule entry
    // from the local event list.
    CEditMacroDlg(HWND parent, CMacro*& macro, bool recordAtOnce, const MacroEditorContext& context);
    ~CEditMacroDlg() override;

    // After OK with another kind: the new object (the caller's pointer points to it); null otherwise.
    std::unique_ptr<CMacro> TakeReplacement() noexcept;

    // The kind selected in the action list; -1 with none.
    int SelectedKind() const;
    // Whether the service a kind needs was found (always true for kinds that need none).
    bool IsKindAvailable(uint32_t kind) const noexcept;
    // The default name for the fields as they are in the controls.
    std::string DefaultName() const;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange& dx) override;

private:
    struct Fields {
        std::string name;
        Hotkey hotkey;
        int filterMode = 0;
        std::string filterList;
        bool notify = true;
        // 1 text, 8 replace
        std::string text;
        bool typeKeys = false;
        std::string abbreviation;
        std::string replacement;
        // 2 recorded keys
        uint32_t repeatCount = 1;
        int speedPosition = 0;
        bool withMouse = false;
        int mouseMode = 0;
        // 3 program
        std::string command;
        std::string startDir;
        bool minimized = false;
        bool activateRunning = false;
        // 4 window
        int windowOperation = 0;
        std::string titleText;
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        // 5 menu
        int displayMode = 1;
        int32_t menuRepeat = 1;
        bool repeatForever = false;
        // 6 folder
        std::string folder;
        // 7 volume
        int32_t controlId = -1;
        std::string volumeText;
        // 9 dial-up
        std::string connection;
        bool hangUp = false;
        // 10 web page
        std::string url;
        bool newWindow = true;
        // 11, 12, 15 operations
        int shutdownOperation = 0;
        bool force = false;
        int cdOperation = 0;
        int playerOperation = 0;
        // 13 reminder
        std::string message;
        bool hasSound = false;
        // 14 SmartAdd
        std::string targetFolder;
        int newKind = 0;
        bool copySelection = true;
        // 16 delay
        int waitMode = 0;
        double seconds = 1.0;
        std::string windowTitles;
    };

    // Construction and OK (edit_macro_dlg_win.cpp).
    void CopyFromMacro(const CMacro& macro);
    void ReplaceMacroObject(uint32_t kind);
    void WriteMacro();
    EditorFields ValidationFields(uint32_t kind) const;
    std::string DefaultNameDetail(uint32_t kind) const;
    std::string KindName(uint32_t kind) const;
    void BindHandlers();

    // Kinds (edit_macro_kinds_win.cpp).
    void FillKindList();
    void OnKindChange();
    void ShowKindControls();
    void UpdateEnabling();
    void ShowSpeedLabel();

    // Controls (edit_macro_exchange_win.cpp).
    void FillLists();
    void ProbeServices();
    void FillTargetMenus();
    void SetButtonIcons();
    std::string ComboSelectedText(int id) const;

    // Buttons (edit_macro_commands_win.cpp).
    void OnInsert();
    void OnTypeKeys();
    void OnRecord();
    void OnRepeat();
    void OnBrowseProgram();
    void OnBrowseFolder();
    void OnFavorites();
    void OnSchedule();
    void OnSound();
    void OnChooseLink();
    void OnEnlarge(int editId);
    void OnFilterListSelection();
    LRESULT OnDelaySpin(NMHDR& header);
    void ShowLinkDescription();

    CMacro*& m_macro;
    std::unique_ptr<CMacro> m_replacement; // the object of the new kind after OK, until taken
    MacroEditorContext m_context;
    bool m_recordAtOnce;
    uint32_t m_openKind;  // the macro's kind when the dialog opened
    int m_lastKind = -1;  // the kind selected before the current one
    Fields m_f;
    EventArray m_events;
    CTimerEvent m_schedule;
    std::string m_soundFile;
    std::vector<uint8_t> m_itemList; // a chosen folder without a path
    MacroGuid m_linkTarget;
    std::string m_favoriteName; // the name the favorites button last put in
    std::vector<std::string> m_speedLabels;
    bool m_listsFilled = false;
    bool m_hasMixer = false;
    bool m_hasDialUp = false;
    bool m_hasUrlHandler = false;
    bool m_hasCd = false;
    CActionCB m_kinds;
    CCoolComboBox m_newKinds;
};

} // namespace kv
