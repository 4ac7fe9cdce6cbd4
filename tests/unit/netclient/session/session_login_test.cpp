// Login, connect and disconnect of the client session against the scripted server.

#include "session_fixture.h"

#include "netclient/session/session_constants.h"
#include "netclient/wire/packet_bodies.h"
#include "netclient/wire/packet_builder.h"
#include "netclient/wire/password_digest.h"

namespace kvtest {
namespace {

using kv::EventStorage;

// The tree under Id(0) is loaded as the Common storage and the tree under server.personalRoot as
// Personal. One menu with a child and one top-level text give each storage something to load.
TEST_F(SessionTest, ConnectLogsInAndLoadsBothStoragesWithTheirNames) {
    server.AddMenu(Id(0), Id(10), "Shared");
    server.AddText(Id(10), Id(11), "Greeting");
    server.AddText(server.personalRoot, Id(20), "Mine");

    ASSERT_TRUE(session->Connect());

    EXPECT_TRUE(session->IsConnected());
    EXPECT_EQ(session->SessionNumber(), server.sessionNumber);
    EXPECT_EQ(transport.resolvedHost, "macros.example");
    // Fetching is depth-first, with Common before Personal and the one Login ahead of both. A
    // menu's children are requested right after the menu itself.
    EXPECT_EQ(server.TakeTrace(), (std::vector<std::string>{"Login", "Get Common", "Get Shared",
                                                            "Get Greeting", "Get Personal", "Get Mine"}));
    ASSERT_NE(session->CommonRoot(), nullptr);
    ASSERT_NE(session->PersonalRoot(), nullptr);
    EXPECT_EQ(session->CommonRoot()->name, "Common");
    EXPECT_EQ(session->PersonalRoot()->guid, server.personalRoot);
    EXPECT_EQ(ChildNames(*session->PersonalRoot()), std::vector<std::string>{"Mine"});
    auto* shared = kv::DynamicDowncast<kv::CMenuMacro>(session->FindMacro(Id(10)));
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(ChildNames(*shared), std::vector<std::string>{"Greeting"});
    // The parent link is set on the object the tree now owns, so it matches the pointer the
    // session hands out.
    EXPECT_EQ(shared->children[0]->parent, shared);
    // A successful connect gives the host exactly one TreesChanged followed by MenuIn, and gives
    // the UI no message at all.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"TreesChanged", "MenuIn"}));
    EXPECT_TRUE(ui.calls.empty());
    EXPECT_EQ(server.connectionsOpen, 0) << "the request connection is closed after the operation";
}

TEST_F(SessionTest, WrongPasswordAsksAgainAndCancelLeavesDisconnectedWithoutMessage) {
    struct Case {
        const char* name;
        std::vector<std::string> typed; // passwords typed at each login dialog; then Cancel
        bool connected;
        std::vector<std::string> uiCalls;
        int logins;
    };
    // With no remembered digest the first Login always fails, so logins is typed.size() + 1. For
    // example, "wrong twice, then right" makes the empty-digest login, then "guess", then
    // "secret": 3 logins behind 2 dialogs. A case that ends in Cancel shows one more dialog than
    // it has typed passwords.
    const Case cases[] = {
        {"cancel at once", {}, false, {"AskLogin"}, 1},
        {"wrong, then cancel", {"guess"}, false, {"AskLogin", "AskLogin"}, 2},
        {"wrong twice, then right", {"guess", "secret"}, true, {"AskLogin", "AskLogin"}, 3},
        {"right at the dialog", {"secret"}, true, {"AskLogin"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts disconnected with the server trace and the UI and host records emptied,
        // so the counts below belong to this case alone.
        session->Disconnect();
        server.TakeTrace();
        ui.calls.clear();
        host.calls.clear();
        settings.digest = {}; // no remembered password: the first login fails
        // The fake UI answers successive login dialogs from this queue and cancels once it runs
        // out.
        ui.passwords.assign(c.typed.begin(), c.typed.end());

        EXPECT_EQ(session->Connect(), c.connected);

        EXPECT_EQ(session->IsConnected(), c.connected);
        EXPECT_EQ(ui.calls, c.uiCalls) << "no message after a cancelled login";
        const std::vector<std::string> trace = server.TakeTrace();
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "Login"), c.logins);
        EXPECT_EQ(session->CommonRoot() != nullptr, c.connected);
        // The notification socket is open exactly when the login succeeded, so a cancelled login
        // leaves it closed as well.
        EXPECT_EQ(notifications.open, c.connected);
        EXPECT_EQ(server.connectionsOpen, 0);
    }
}

TEST_F(SessionTest, LoginFailuresGiveTheirMessages) {
    struct Case {
        const char* name;
        std::function<void(FakeServer&)> arrange;
        std::string message;
    };
    // Every failure leaves SessionNumber at 0 with nothing open and shows exactly one message. The
    // codes are 10035 for a failed name lookup, 10036 when no usable exchange takes place, 10040
    // for a refusal by the server and 10037 when the trees cannot be loaded.
    const Case cases[] = {
        {"name lookup fails", [](FakeServer& s) { s.lookupFails = true; }, "Message 10035"},
        {"no connection", [](FakeServer& s) { s.refuseConnections = true; }, "Message 10036"},
        {"server refuses with its text (cleaned)",
         [](FakeServer& s) {
             // Only the reply to header code 1, the Login request, is replaced; returning nullopt
             // lets every other request be served normally.
             s.replace = [](const kv::wire::Packet& p) -> std::optional<Bytes> {
                 if (p.header.code != 1) {
                     return std::nullopt;
                 }
                 // Status 403 carrying CR, LF and BEL in its text; the expected message shows the
                 // text with these control characters removed, "Toomany!".
                 return *kv::wire::BuildPacket(kv::wire::ServerCode::Status, {},
                                               kv::wire::BuildStatusBody(403, "Too\r\nmany\x07!"));
             };
         },
         "Message 10040: Toomany!"},
        {"server refuses with a code alone",
         [](FakeServer& s) {
             s.replace = [](const kv::wire::Packet& p) -> std::optional<Bytes> {
                 if (p.header.code != 1) {
                     return std::nullopt;
                 }
                 // Status 412 with no text, so the message uses the session's own wording for that
                 // code.
                 return *kv::wire::BuildPacket(kv::wire::ServerCode::Status, {},
                                               kv::wire::BuildStatusBody(412));
             };
         },
         "Message 10040: Invalid client version"},
        {"all-zero challenge", [](FakeServer& s) { s.challenge.fill(0); }, "Message 10036"},
        {"no reply to Login",
         [](FakeServer& s) {
             s.replace = [](const kv::wire::Packet& p) -> std::optional<Bytes> {
                 // The Login alone gets an empty byte string, so the client has no reply to read.
                 return p.header.code == 1 ? std::optional<Bytes>(Bytes{}) : std::nullopt;
             };
         },
         "Message 10036"},
        {"trees cannot be loaded",
         [](FakeServer& s) {
             // Status 410 for the Get (header code 3) of the Personal root: the login succeeds but
             // the load fails.
             s.scriptedStatus[{3, s.personalRoot}] = {410};
         },
         "Message 10037"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The failure switches, the login state, the challenge and the scripted statuses are all
        // reset, so one case's arrangement cannot leak into the next.
        server.lookupFails = false;
        server.refuseConnections = false;
        server.replace = nullptr;
        server.challenge.fill(0x5A);
        server.loggedIn = false;
        server.scriptedStatus.clear();
        ui.calls.clear();
        c.arrange(server);

        EXPECT_FALSE(session->Connect());

        EXPECT_FALSE(session->IsConnected());
        EXPECT_EQ(ui.calls, std::vector<std::string>{c.message});
        // SessionNumber is back to 0 even for failures that come after a successful Login.
        EXPECT_EQ(session->SessionNumber(), 0);
        EXPECT_FALSE(notifications.open);
        EXPECT_EQ(server.connectionsOpen, 0);
    }
}

TEST_F(SessionTest, NotificationSocketFailureTurnsTheClientOff) {
    // When the notification socket cannot open, Connect shows 10034, turns the network client off
    // in the settings and never contacts the server.
    notifications.openFails = true;
    EXPECT_FALSE(session->Connect());
    EXPECT_EQ(ui.calls, std::vector<std::string>{"Message 10034"});
    EXPECT_FALSE(settings.networkClient);
    EXPECT_TRUE(server.trace.empty()) << "no login without the notification socket";
}

TEST_F(SessionTest, GreetingAtLoginAsksForANewSessionAndLaterConnectionsAttach) {
    server.loggedIn = true; // the server remembers this address from an earlier session
    ASSERT_TRUE(session->Connect());
    // The first request is Attach rather than Login because the server still holds the session.
    EXPECT_EQ(server.TakeTrace().front(), "Attach");

    // A connection whose greeting names another session asks for its own.
    server.greetingSession = 0x7777;
    // The lock's connection is greeted with another session's number and attaches to this session
    // before sending the Lock request.
    EXPECT_EQ(session->LockForChange(*session->PersonalRoot()), kv::net::LockResult::Locked);
    EXPECT_EQ(server.TakeTrace(), (std::vector<std::string>{"Attach", "Lock Personal"}));

    // A server that no longer knows the session sends a challenge on a new connection: the lock fails.
    session->CloseRequestConnection();
    server.loggedIn = false;
    server.greetingSession.reset();
    // The new connection opens with a challenge instead of a greeting, and the lock returns Failed
    // with message 10043 shown.
    EXPECT_EQ(session->LockForChange(*session->PersonalRoot()), kv::net::LockResult::Failed);
    EXPECT_EQ(ui.calls, std::vector<std::string>{"Message 10043"});
}

TEST_F(SessionTest, DisconnectLogsOutKeepsTheLocalTreeAndEmptiesTheServerEventLists) {
    // A macro in the local tree that Disconnect has to leave in place.
    host.local->AddChild(std::make_unique<kv::CMacro>())->name = "local one";
    ConnectNow();
    // One timer event per storage; only the Local one is expected to survive the disconnect.
    events.Add(EventStorage::Personal, kv::CTimerEvent(Id(20)));
    events.Add(EventStorage::Common, kv::CTimerEvent(Id(21)));
    events.Add(EventStorage::Local, kv::CTimerEvent(Id(22)));

    session->Disconnect();

    EXPECT_EQ(server.TakeTrace(), std::vector<std::string>{"Logout"});
    EXPECT_FALSE(session->IsConnected());
    EXPECT_EQ(session->PersonalRoot(), nullptr);
    EXPECT_TRUE(events.List(EventStorage::Personal).empty());
    EXPECT_TRUE(events.List(EventStorage::Common).empty());
    EXPECT_EQ(events.List(EventStorage::Local).size(), 1u);
    EXPECT_EQ(ChildNames(*host.local), std::vector<std::string>{"local one"});
    // Both server storages are announced as going away, Personal before Common, followed by one
    // TreesChanged and MenuOut.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"GoingAway Personal", "GoingAway Common", "TreesChanged",
                                                    "MenuOut"}));
    EXPECT_FALSE(notifications.open);
    // The Personal root can no longer be found by its identifier.
    EXPECT_EQ(session->FindMacro(server.personalRoot), nullptr);
}

TEST_F(SessionTest, ChangePasswordKeepsTheNewDigestOnlyWhenTheServerAccepts) {
    ConnectNow();
    const auto newDigest = kv::wire::PasswordDigest("better");
    // An accepted change sends the new digest to the server and stores it in the settings.
    EXPECT_TRUE(session->ChangePassword(newDigest));
    EXPECT_EQ(server.changedDigest, newDigest);
    EXPECT_EQ(settings.digest, newDigest);

    // With the scripted statuses cleared, only the replace hook decides the answer to the change
    // request (header code 10), which gets status 411.
    server.scriptedStatus.clear();
    server.replace = [](const kv::wire::Packet& p) -> std::optional<Bytes> {
        if (p.header.code != 10) {
            return std::nullopt;
        }
        return *kv::wire::BuildPacket(kv::wire::ServerCode::Status, {}, kv::wire::BuildStatusBody(411));
    };
    EXPECT_FALSE(session->ChangePassword(kv::wire::PasswordDigest("other")));
    // A refused change keeps the digest accepted before, and message 10042 carries the session's
    // wording for 411.
    EXPECT_EQ(settings.digest, newDigest);
    EXPECT_EQ(ui.calls, std::vector<std::string>{"Message 10042: You are not allowed to change password"});
    EXPECT_EQ(server.connectionsOpen, 0);
}

TEST_F(SessionTest, ReloginForgetsTheDigestSoTheDialogAsks) {
    ConnectNow();
    session->Disconnect();
    ui.passwords = {"secret"};
    // ConnectNow left the right digest in the settings, yet Relogin shows the dialog once. The
    // typed "secret" is then stored again as SecretDigest.
    EXPECT_TRUE(session->Relogin());
    EXPECT_EQ(ui.calls, std::vector<std::string>{"AskLogin"});
    EXPECT_EQ(settings.digest, SecretDigest());
}

TEST_F(SessionTest, PacketsArriveInSmallPiecesAndLongHeaders) {
    server.AddText(server.personalRoot, Id(20), "Mine");
    // The fake server hands out replies 3 bytes per read, so headers and bodies must be assembled
    // across many reads.
    server.readPiece = 3;
    ASSERT_TRUE(session->Connect());
    EXPECT_EQ(ChildNames(*session->PersonalRoot()), std::vector<std::string>{"Mine"});
}

} // namespace
} // namespace kvtest
