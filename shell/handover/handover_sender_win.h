#pragma once
// The second instance's side of the handover: the request goes to the running instance through the
// shared section and the relay window, or, when no instance runs, into the registry for the next
// start. The names are the program's rendezvous with other instances and the shell extension.

#include <windows.h>

#include "shell/startup/handover_block.h"

namespace kv {

// The running instance's hidden relay window.
inline constexpr char kRelayWindowClass[] = "KeyvaneFakeWnd";
// The section that carries the block during the send, in the session's namespace.
inline constexpr char kHandoverSectionName[] = "Keyvane_FileMapping";
// Held by a sender from creating the section until the send returns, so that senders take turns.
inline constexpr char kHandoverSenderMutexName[] = "Keyvane_HandoverMutex";
// The binary value under the product key (HKCU) that keeps a request until the next start.
inline constexpr char kPendingRequestValue[] = "SmartAdd pending info";

// How long a sender waits for its turn, for a busy section to go, and for the receiver's reply.
inline constexpr DWORD kHandoverTurnWaitMs = 5000;
inline constexpr DWORD kHandoverBusyRetryMs = 1000;
inline constexpr DWORD kHandoverReplyWaitMs = 10000;

// Hands the request to the running instance, or stores it when none runs. True when the running
// instance took it or it was stored; false when it was dropped (the section stayed busy, could not be
// made, the receiver did not answer, or the request cannot be written as a block).
bool SendHandoverRequest(const HandoverRequest& request) noexcept;

} // namespace kv
