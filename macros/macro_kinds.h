#pragma once
// The leaf kinds of macro: their fields in stored order, defaults, records and descriptions. How each kind
// runs belongs to the program's actions (through IMacroRunner).

#include "event_array.h"
#include "macro.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

// Text macro.
class CPasteMacro : public CMacro {
    KV_DECLARE_SERIAL(CPasteMacro);

public:
    CPasteMacro() noexcept;
    std::string text;      // line breaks as CR LF
    uint32_t typeKeys = 0; // 0 paste through the clipboard, else type the text as key events

    uint32_t ClassKind() const noexcept override { return kKindPaste; }
    void Serialize(CArchive& ar) override;
    std::string DescribeAction() const override;
};

// Abbreviation replacement: a text macro that also runs when its abbreviation is typed.
class CReplaceMacro : public CPasteMacro {
    KV_DECLARE_SERIAL(CReplaceMacro);

public:
    CReplaceMacro() noexcept;
    std::string abbreviation;
    uint8_t inConsole = 0; // not stored

    uint32_t ClassKind() const noexcept override { return kKindReplace; }
    void Serialize(CArchive& ar) override;
    // Claims the hotkey, then enters the abbreviation in the replace table.
    void RegisterHotkey(RegistrationPass& pass) override;
    std::string DescribeAction() const override;
};

// Recorded keystrokes and mouse actions.
class CPlayMacro : public CMacro {
    KV_DECLARE_SERIAL(CPlayMacro);

public:
    CPlayMacro() noexcept;
    EventArray events;
    uint32_t speedNum = 1;    // recorded delays are multiplied by it; 0 plays without delays
    uint32_t speedDen = 1;    // and divided by it
    uint8_t withMouse = 0;    // mouse records are replayed
    uint32_t mouseMode = 0;   // how mouse positions are adapted
    uint32_t repeatCount = 1; // passes; 0 until stopped

    uint32_t ClassKind() const noexcept override { return kKindPlay; }
    void Serialize(CArchive& ar) override;
    std::string DescribeAction() const override;
};

// Program or document with arguments.
class CExecuteMacro : public CMacro {
    KV_DECLARE_SERIAL(CExecuteMacro);

public:
    CExecuteMacro() noexcept;
    std::string command;
    std::string startDir;
    uint32_t minimized = 0;
    uint32_t activateRunning = 0;

    uint32_t ClassKind() const noexcept override { return kKindExecute; }
    void Serialize(CArchive& ar) override;
    std::string DescribeAction() const override;
};

// Acts on windows.
class CWndManipulationMacro : public CMacro {
    KV_DECLARE_SERIAL(CWndManipulationMacro);

public:
    static constexpr uint32_t kActivateByTitle = 6;
    static constexpr uint32_t kMoveAndSize = 8;

    CWndManipulationMacro() noexcept;
    uint32_t operation = 0;
    std::string titleText; // operation 6 only
    int32_t left = 0;      // operation 8 only: the new window rectangle
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    uint32_t ClassKind() const noexcept override { return kKindWndManipulation; }
    void Serialize(CArchive& ar) override;
    std::string DescribeAction() const override;
};

// Opens a folder given as a path or as a shell item identifier list.
class COpenFolderMacro : public CMacro {
    KV_DECLARE_SERIAL(COpenFolderMacro);

public:
    COpenFolderMacro() noexcept;
    std::string path;
    // The identifier list's memory block (items and their zero terminator); used when `path` is empty.
    std::vector<uint8_t> itemList;

    uint32_t ClassKind() const noexcept override { return kKindOpenFolder; }
    void Serialize(CArchive& ar) override;
    std::string DescribeAction() const override;
};

// True when `bytes` starts with a well-formed identifier list: items of at least 2 bytes each, ending in a
// zero terminator inside the block.
bool IsValidItemList(const std::vector<uint8_t>& bytes) noexcept;

// Changes the audio volume.
class CVolumeMacro : public CMacro {
    KV_DECLARE_SERIAL(CVolumeMacro);

public:
    static constexpr uint32_t kRelative = 0x10000;
    static constexpr uint32_t kNegative = 0x20000;
    static constexpr uint32_t kPercent = 0x40000;
    static constexpr uint32_t kMuteToggle = 0x80000;
    static constexpr uint32_t kNoCommand = 0xFFFFFFFF;

    // Takes the default volume control when the program has installed the mixer seam.
    CVolumeMacro() noexcept;
    int32_t controlId = -1;
    uint32_t volumeCommand = 0;

    uint32_t ClassKind() const noexcept override { return kKindVolume; }
    void Serialize(CArchive& ar) override;
    std::string DescribeAction() const override;
};

// Dials or hangs up a dial-up connection.
class CDialMacro : public CMacro {
    KV_DECLARE_SERIAL(CDialMacro);

public:
    CDialMacro() noexcept;
    std::string connection;
    uint8_t hangUp = 0; // stored as a DWORD

    uint32_t ClassKind() const noexcept override { return kKindDial; }
    void Serialize(CArchive& ar) override;
    std::string DescribeAction() const override;
};

// Opens a web address.
class CBrowseMacro : public CMacro {
    KV_DECLARE_SERIAL(CBrowseMacro);

public:
    CBrowseMacro() noexcept;
    std::string url;
    uint32_t newWindow = 0; // stored as a tab before the address

    uint32_t ClassKind() const noexcept override { return kKindBrowse; }
    void Serialize(CArchive& ar) override;
    std::string DescribeAction() const override;
};

// Shuts down, restarts, logs off, suspends or hibernates.
class CShutdownMacro : public CMacro {
    KV_DECLARE_SERIAL(CShutdownMacro);

public:
    CShutdownMacro() noexcept;
    uint32_t operation = 0;
    uint32_t force = 0;

    uint32_t ClassKind() const noexcept override { return kKindShutdown; }
    void Serialize(CArchive& ar) override;
    std::string DescribeAction() const override;
};

// Drives the audio CD drive.
class CCDPlayerMacro : public CMacro {
    KV_DECLARE_SERIAL(CCDPlayerMacro);

public:
    CCDPlayerMacro() noexcept;
    uint32_t operation = 0;

    uint32_t ClassKind() const noexcept override { return kKindCDPlayer; }
    void Serialize(CArchive& ar) override;
    std::string DescribeAction() const override;
};

// Shows a reminder window.
class CReminderMacro : public CMacro {
    KV_DECLARE_SERIAL(CReminderMacro);

public:
    CReminderMacro() noexcept;
    std::string message;
    std::string soundFile;

    uint32_t ClassKind() const noexcept override { return kKindReminder; }
    void Serialize(CArchive& ar) override;
    std::string DescribeAction() const override;
};

// Makes a new macro from the selected text.
class CSmartAddMacro : public CMacro {
    KV_DECLARE_SERIAL(CSmartAddMacro);

public:
    CSmartAddMacro() noexcept;
    std::string targetFolder;   // folder names separated by backslashes
    uint32_t newKind = 0;       // 0 ask, 1 to 5 the kind of the new macro
    uint32_t copySelection = 1; // copy the selection first (else use the clipboard)

    uint32_t ClassKind() const noexcept override { return kKindSmartAdd; }
    void Serialize(CArchive& ar) override;
    std::string DescribeAction() const override;
};

// Remote control of the media player.
class CWinampMacro : public CMacro {
    KV_DECLARE_SERIAL(CWinampMacro);

public:
    CWinampMacro() noexcept;
    uint32_t operation = 0;

    uint32_t ClassKind() const noexcept override { return kKindWinamp; }
    void Serialize(CArchive& ar) override;
    std::string DescribeAction() const override;
};

// Waits inside a sequence for a time or for a window.
class CDelayMacro : public CMacro {
    KV_DECLARE_SERIAL(CDelayMacro);

public:
    CDelayMacro() noexcept;
    double seconds = 1.0;
    uint32_t waitForWindow = 0;
    std::string windowTitles; // ';'-separated title fragments

    uint32_t ClassKind() const noexcept override { return kKindDelay; }
    void Serialize(CArchive& ar) override;
    std::string DescribeAction() const override;
};

// Stands for another macro, named by its MacroGuid.
class CLinkMacro : public CMacro {
    KV_DECLARE_SERIAL(CLinkMacro);

public:
    CLinkMacro() noexcept;
    MacroGuid target;

    uint32_t ClassKind() const noexcept override { return kKindLink; }
    void Serialize(CArchive& ar) override;
    // Runs the resolved target; nothing when the link does not resolve.
    void Run() override;
    std::string DescribeAction() const override;
};

} // namespace kv
