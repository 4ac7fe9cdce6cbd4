#pragma once
// What the client session needs from the program around it. The session itself touches no operating
// system API: the Windows layer implements these interfaces over Winsock and the main window, and the
// tests implement them with scripted fakes.

#include "framework/macro_guid.h"
#include "scheduler/event_time.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kv {
class CMacro;
class CRootMacro;
} // namespace kv

namespace kv::net {

// One request connection (TCP) to the server. Every wait is bounded by the time limit it is given.
class IStreamConnection {
public:
    virtual ~IStreamConnection() = default;
    // Sends every byte, waiting for the socket to take each piece; `timeoutMs` bounds the whole packet.
    // False on an error or a time-out.
    virtual bool Send(std::span<const uint8_t> bytes, uint32_t timeoutMs) = 0;
    // Waits at most `timeoutMs` for data and reads at most buffer.size() bytes. The count read; 0 when
    // the server closed the connection; nothing on an error or a time-out.
    virtual std::optional<size_t> Receive(std::span<uint8_t> buffer, uint32_t timeoutMs) = 0;
    // Shuts sending down, drops what still arrives until the server closes, a read fails or `timeoutMs`
    // passed in all, then closes the socket. Called once; the object is destroyed afterwards.
    virtual void Close(uint32_t timeoutMs) = 0;
};

// The server's address and the TCP side.
class IServerTransport {
public:
    virtual ~IServerTransport() = default;
    // Looks the server's name up (within `timeoutMs`, off the caller's thread if it must) and keeps the
    // address with the port for Connect and for the datagrams. False when the name cannot be found.
    virtual bool ResolveServer(const std::string& host, uint16_t port, uint32_t timeoutMs) = 0;
    // A new connection to the resolved address, connected within `timeoutMs`; null on failure.
    virtual std::unique_ptr<IStreamConnection> Connect(uint32_t timeoutMs) = 0;
};

// A datagram taken from the notification socket.
struct ReceivedDatagram {
    size_t size = 0;         // bytes placed in the buffer
    bool fromServer = false; // the sender's IP address is the server's
};

// The notification socket (UDP): server notifications in, keep-alives out.
class INotificationSocket {
public:
    virtual ~INotificationSocket() = default;
    // Creates the socket bound to any local address and an ephemeral port, and has its read events
    // delivered to the session (ClientSession::OnDatagramReady). The bound port; nothing on failure.
    virtual std::optional<uint16_t> Open() = 0;
    // Reads one waiting datagram into `buffer`; nothing when none could be read.
    virtual std::optional<ReceivedDatagram> Receive(std::span<uint8_t> buffer) = 0;
    // Sends a datagram to the server's address at the server port.
    virtual void SendToServer(std::span<const uint8_t> datagram) = 0;
    // Stops the read events and closes the socket (nothing when it is not open).
    virtual void Close() = 0;
};

class ISessionClock {
public:
    virtual ~ISessionClock() = default;
    // A steady count of milliseconds (for the reconnection limit).
    virtual int64_t SteadyMilliseconds() const = 0;
    // Today's date, which completes older event records read from a storage.
    virtual CalendarDate Today() const = 0;
};

// The questions and messages the session puts to the user.
class ISessionUi {
public:
    virtual ~ISessionUi() = default;
    // The login dialog. On OK it has stored the user name and the digest of the typed password in the
    // settings (and wiped the typed text); true. False when the user cancelled.
    virtual bool AskLogin() = 0;
    // Message 10039 (retry or cancel) after the server refused a lock because another user holds it.
    // True for retry.
    virtual bool AskRetryLockedMacro() = 0;
    // A message of the language library with one insert. The insert is shown as text, never used as a
    // format (it may come from the server).
    virtual void ShowMessage(uint32_t messageId, const std::string& insert) = 0;
};

// Keys 1-11 of a storage's additional data record, in key order: the record, activation and reference
// card hotkeys (key code in the low 16 bits, modifier bits in the high 16), the note flags and the
// flags of the seven switches named in the network options table.
inline constexpr uint32_t kFirstRemoteOptionKey = 1;
inline constexpr uint32_t kLastRemoteOptionKey = 11;
inline constexpr size_t kRemoteOptionCount = kLastRemoteOptionKey - kFirstRemoteOptionKey + 1;
using RemoteOptionValues = std::array<uint32_t, kRemoteOptionCount>;
// As read from a storage: a key that is missing (or shorter than 4 bytes) has no value.
using RemoteOptionUpdate = std::array<std::optional<uint32_t>, kRemoteOptionCount>;

// The settings the session reads and changes.
struct ServerSettings {
    std::string serverAddress;
    uint16_t serverPort = 21328;
    uint32_t serverTimeoutSeconds = 10;
    std::string userName;
    bool remoteOptionsStorage = true;
};

class ISessionSettings {
public:
    virtual ~ISessionSettings() = default;
    virtual ServerSettings Server() const = 0;
    // The password digest; all zero when none is known.
    virtual std::array<uint8_t, 16> PasswordDigest() const = 0;
    // Keeps a new digest (stored only while "Remember password" is on) and marks the settings changed.
    virtual void SetPasswordDigest(const std::array<uint8_t, 16>& digest) = 0;
    // Turns the setting "Network client" off (the notification socket could not be made).
    virtual void TurnNetworkClientOff() = 0;
    // Keys 1-11 from the current settings.
    virtual RemoteOptionValues RemoteOptions() const = 0;
    // Sets the settings that have a value, marks the settings changed and copies the three program
    // hotkeys into the main window's.
    virtual void ApplyRemoteOptions(const RemoteOptionUpdate& values) = 0;
    // Marks the settings changed (an event list read from a storage).
    virtual void MarkChanged() = 0;
};

// What the main window does for the session.
class ISessionHost {
public:
    virtual ~ISessionHost() = default;
    // The local macro tree.
    virtual CRootMacro& LocalRoot() = 0;
    // Puts `root` in place of the local tree (the snapshot taken before a failed server change) and saves
    // the local macro data. The old tree is handed over to be announced and destroyed.
    virtual void ReplaceLocalTree(std::unique_ptr<CRootMacro> root) = 0;
    // `macro` and everything below it are about to be destroyed: give back what still refers to them
    // (reminder windows, sequences, replace table entries). Called while they are still whole.
    virtual void MacroGoingAway(CMacro& macro) = 0;
    // The server roots came or went (connect, disconnect, a root replaced): rebuild the display root and
    // the tree view, and renew the links' roots.
    virtual void ServerTreesChanged() = 0;
    // A server notification changed the macro or its list of children (a macro was put in place of an
    // older one with the same identifier, or a child was removed): rebuild its tree items.
    virtual void ServerMacroChanged(CMacro& macro) = 0;
    // The network popup menu goes into the menu bar (true) or out of it (false).
    virtual void ShowNetworkMenu(bool shown) = 0;
    // The main window is in its Tray state (hotkeys are claimed).
    virtual bool InTrayState() = 0;
    // The release pass and the registration pass of the hotkey claims.
    virtual void ReleaseHotkeys() = 0;
    virtual void RegisterHotkeys() = 0;
    // The server tree items that are expanded, by identifier, and their restoration after a
    // resynchronisation.
    virtual std::vector<MacroGuid> ExpandedServerItems() = 0;
    virtual void RestoreExpandedServerItems(const std::vector<MacroGuid>& expanded) = 0;
};

} // namespace kv::net
