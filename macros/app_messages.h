#pragma once
// The program's private window messages and the codes they carry, in one place. The main window is
// the meeting point: the tray icon, other instances, the hook library, the worker thread, the
// playback thread, the recorder and the tracker all reach it (or the tracker's window) with these
// numbers. It sits below the shell and the actions so that both post the same numbers. Portable: no
// Windows headers.

#include <cstdint>

#include "hooklib/hook_protocol.h"

namespace kv {

inline constexpr uint32_t kMsgTrayCallback = 0x8064;   // WM_APP+100: lParam is the mouse message
inline constexpr uint32_t kMsgChangeState = 0x8065;    // WM_APP+101: wParam is the new MainState
inline constexpr uint32_t kMsgKeyReport = kvhook::kMsgKeyReport;       // WM_APP+102
inline constexpr uint32_t kMsgFlash = 0x8067;          // WM_APP+103: wParam is an icon id
inline constexpr uint32_t kMsgHandover = 0x8068;       // WM_APP+104: a handover request arrived
inline constexpr uint32_t kMsgProcessRequest = 0x8069; // WM_APP+105: carry out the pending request
inline constexpr uint32_t kMsgNetDatagram = 0x806A;    // WM_APP+106
inline constexpr uint32_t kMsgMouseReport = kvhook::kMsgMouseReport;   // WM_APP+107
inline constexpr uint32_t kMsgKeyConfirm = kvhook::kMsgKeyConfirm;     // WM_APP+108
inline constexpr uint32_t kMsgMouseConfirm = kvhook::kMsgMouseConfirm; // WM_APP+109
inline constexpr uint32_t kMsgWorker = 0x814D;         // WM_APP+333: worker requests and replies (wParam code)
inline constexpr uint32_t kMsgTimerDuty = 0x814E;      // WM_APP+334: a timer duty that may open a modal window
inline constexpr uint32_t kMsgStateIcon = 0x814F;      // WM_APP+335: show the current state's tray icon
inline constexpr uint32_t kMsgQuery = 0x8150;          // WM_APP+336: wParam a MainQuery; the reply its answer

// Codes of kMsgWorker. To the worker: 1, 2, 4, 6; to the main window: 3, 5, 7, 8.
inline constexpr uint32_t kWorkerRunSequence = 1;  // lParam: the sequence to run (owned by the receiver)
inline constexpr uint32_t kWorkerAbort = 2;
inline constexpr uint32_t kWorkerRunMacro = 3;     // lParam: the macro to run (see shell/worker)
inline constexpr uint32_t kWorkerMainWindow = 4;   // lParam: the main window, or 0 when it has ended
inline constexpr uint32_t kWorkerSequenceEnded = 5;
inline constexpr uint32_t kWorkerMacroFinished = 6;
inline constexpr uint32_t kWorkerResolveLink = 7;  // sent; the reply is the link's target
inline constexpr uint32_t kWorkerForegroundWindow = 8; // lParam: the window a delay waited for

// The main window's states; 0 before initialisation and after destruction.
enum class MainState : uint32_t { None = 0, Tray = 1, Window = 2, Playback = 3, Recording = 4 };

// The identifier of the main window's periodic timer, and its period.
inline constexpr uint32_t kMainTimerId = 1;
inline constexpr uint32_t kMainTimerMs = 250;

} // namespace kv
