#pragma once
// A client session wired to fakes of everything around it: the scripted server, the notification socket,
// the user, the settings and the main window. Every call the session makes on the user and the main
// window is recorded as a line.

#include "fake_server.h"

#include "netclient/session/client_session.h"

#include "framework/resource_strings.h"
#include "macros/menu_macro.h"
#include "scheduler/event_lists.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace kvtest {

class FakeNotifications : public kv::net::INotificationSocket {
public:
    std::optional<uint16_t> Open() override;
    std::optional<kv::net::ReceivedDatagram> Receive(std::span<uint8_t> buffer) override;
    void SendToServer(std::span<const uint8_t> datagram) override {
        sent.emplace_back(datagram.begin(), datagram.end());
    }
    void Close() override { open = false; }

    bool openFails = false;
    bool open = false;
    std::deque<std::pair<Bytes, bool>> waiting; // datagram, from the server's address
    std::vector<Bytes> sent;
};

class FakeClock : public kv::net::ISessionClock {
public:
    int64_t SteadyMilliseconds() const override { return now; }
    kv::CalendarDate Today() const override { return {2024, 5, 17}; }
    int64_t now = 1'000'000;
};

class FakeStrings : public kv::IResourceStrings {
public:
    std::string Load(uint32_t id) const override;
};

// Answers are taken from the front of the queues; an empty queue answers "cancel".
class FakeUi : public kv::net::ISessionUi {
public:
    bool AskLogin() override;
    bool AskRetryLockedMacro() override;
    void ShowMessage(uint32_t messageId, const std::string& insert) override;

    std::deque<std::string> passwords; // typed in the login dialog (OK); none left: Cancel
    std::deque<bool> retries;
    std::vector<std::string> calls;
    struct FakeSettings* settings = nullptr;
};

struct FakeSettings : public kv::net::ISessionSettings {
    kv::net::ServerSettings Server() const override { return server; }
    std::array<uint8_t, 16> PasswordDigest() const override { return digest; }
    void SetPasswordDigest(const std::array<uint8_t, 16>& d) override { digest = d; }
    void TurnNetworkClientOff() override { networkClient = false; }
    kv::net::RemoteOptionValues RemoteOptions() const override { return options; }
    void ApplyRemoteOptions(const kv::net::RemoteOptionUpdate& values) override;
    void MarkChanged() override { ++changes; }

    kv::net::ServerSettings server{"macros.example", 21328, 10, "ann", true};
    std::array<uint8_t, 16> digest{};
    bool networkClient = true;
    kv::net::RemoteOptionValues options{};
    std::vector<kv::net::RemoteOptionUpdate> applied;
    int changes = 0;
};

class FakeHost : public kv::net::ISessionHost {
public:
    FakeHost();
    kv::CRootMacro& LocalRoot() override { return *local; }
    void ReplaceLocalTree(std::unique_ptr<kv::CRootMacro> root) override;
    void MacroGoingAway(kv::CMacro& macro) override { calls.push_back("GoingAway " + macro.name); }
    void ServerTreesChanged() override { calls.push_back("TreesChanged"); }
    void ServerMacroChanged(kv::CMacro& macro) override { calls.push_back("Changed " + macro.name); }
    void ShowNetworkMenu(bool shown) override { calls.push_back(shown ? "MenuIn" : "MenuOut"); }
    bool InTrayState() override { return tray; }
    void ReleaseHotkeys() override { calls.push_back("Release"); }
    void RegisterHotkeys() override { calls.push_back("Register"); }
    std::vector<kv::MacroGuid> ExpandedServerItems() override { return expanded; }
    void RestoreExpandedServerItems(const std::vector<kv::MacroGuid>& e) override;

    std::unique_ptr<kv::CRootMacro> local;
    bool tray = false;
    std::vector<kv::MacroGuid> expanded;
    std::vector<kv::MacroGuid> restoredExpanded;
    std::vector<std::string> calls;
};

// The digest the fake server expects: the password "secret".
std::array<uint8_t, 16> SecretDigest();

// The archived form of a tree (to compare trees before and after).
Bytes TreeBytes(kv::CRootMacro& root);
// Names of the children of a menu, in order.
std::vector<std::string> ChildNames(const kv::CMenuMacro& menu);

// Members are public so that the cases of a table can reach them.
class SessionTest : public ::testing::Test {
public:
    SessionTest();
    ~SessionTest() override;

    // Connects with the remembered digest and clears the traces of the login.
    void ConnectNow();
    // A datagram of the server for this session.
    Bytes Notice(uint16_t code, const Bytes& body, std::optional<uint16_t> session = std::nullopt) const;
    // Hands a datagram to the session as the socket's read event does.
    void Deliver(const Bytes& datagram, bool fromServer = true);
    kv::CMacro& ServerMacro(const kv::MacroGuid& id);

    FakeServer server;
    FakeTransport transport{server};
    FakeNotifications notifications;
    FakeClock clock;
    FakeUi ui;
    FakeSettings settings;
    FakeHost host;
    kv::EventLists events;
    FakeStrings strings;
    kv::MacroGuidGenerator previousGenerator = nullptr;
    std::unique_ptr<kv::net::ClientSession> session;
};

} // namespace kvtest
