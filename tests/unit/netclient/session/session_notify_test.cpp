// Server notifications, Disconnected, keep-alives and the hostile packets of a connected session.

#include "session_fixture.h"

#include "netclient/session/session_constants.h"
#include "netclient/wire/packet_bodies.h"
#include "netclient/wire/packet_builder.h"

#include "macros/macro_kinds.h"

namespace kvtest {
namespace {

// Notification codes put into the datagrams built by Notice, for a changed macro, a deleted macro
// and a server-side disconnect.
constexpr uint16_t kChanged = 103;
constexpr uint16_t kDeleted = 104;
constexpr uint16_t kDisconnected = 106;

// Each test gets the same two connected trees through Arrange and can deliver notices that carry
// one identifier.
class SessionNotifyTest : public SessionTest {
public:
    // Personal: F[a, b], c; Common: record D, G[d].
    void Arrange() {
        server.AddMenu(server.personalRoot, Id(10), "F");
        server.AddText(Id(10), Id(11), "a");
        server.AddText(Id(10), Id(12), "b");
        server.AddText(server.personalRoot, Id(13), "c");
        // Id(8) is Common's additional data record. It is added before G, so it is the first entry
        // in Id(0)'s child list, and the record case relies on that position.
        server.AddRecord(Id(0), Id(8), {{1, {1, 0, 0, 0}}});
        server.AddMenu(Id(0), Id(20), "G");
        server.AddText(Id(20), Id(21), "d");
        // The session is connected, with both trees loaded, before any notice arrives.
        ConnectNow();
    }
    // Wraps Id(id) in a notice body with the given code and delivers it.
    void Notify(uint16_t code, uint8_t id) { Deliver(Notice(code, kv::wire::BuildGuidBody(Id(id)))); }
    // A tick with the true flag is the idle tick; queued notifications are worked off only on such
    // ticks.
    void Idle() { session->OnTimerTick(true); }
};

TEST_F(SessionNotifyTest, MacroChangedReplacesTheMacroAndKeepsUnchangedChildren) {
    struct Case {
        const char* name;
        std::function<void(FakeServer&)> change; // on the server
        uint8_t notified;
        std::vector<std::string> trace;
        std::vector<std::string> hostCalls;
    };
    // Each change is made on the server after connecting and then announced for one identifier.
    // The expected trace lists only what had to be fetched again, and the host calls name the
    // macros leaving and arriving. In the menu case only e is requested, so a and b are carried
    // over from the old F.
    const Case cases[] = {
        {"a leaf",
         [](FakeServer& s) {
             // Removing c and adding it back under the same identifier gives a node named c2 in
             // c's place.
             s.nodes.erase(Id(13));
             std::erase(s.nodes[s.personalRoot].children, Id(13));
             s.AddText(s.personalRoot, Id(13), "c2");
         },
         13,
         {"Get c2"},
         {"GoingAway c", "Changed c2"}},
        {"a menu: only the new child is fetched",
         [](FakeServer& s) { s.AddText(Id(10), Id(14), "e"); },
         10,
         {"Get F", "Get e"},
         {"GoingAway F", "Changed F"}},
        {"a storage root",
         [](FakeServer& s) { s.AddText(s.personalRoot, Id(15), "new top"); },
         1,
         {"Get Personal", "Get new top"},
         {"GoingAway Personal", "TreesChanged"}},
        {"an additional data record: the storage data is loaded again",
         [](FakeServer& s) {
             s.nodes.erase(Id(8));
             // Drops the first child entry, Id(8), so that AddRecord can list the replacement
             // record again.
             s.nodes[Id(0)].children.erase(s.nodes[Id(0)].children.begin());
             // The new record's first value is 9, which ends up in settings.options[0].
             s.AddRecord(Id(0), Id(8), {{1, {9, 0, 0, 0}}});
         },
         8,
         {"Get Common data"},
         {"GoingAway data"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session->Disconnect();
        // A fresh server and a fresh connection for each case, so changes from earlier cases do
        // not pile up.
        server = FakeServer();
        Arrange();
        // Leaf a is left untouched by every case, so the pointer taken before the change must
        // still be the one found afterwards.
        kv::CMacro* a = session->FindMacro(Id(11));
        c.change(server);

        Notify(kChanged, c.notified);
        EXPECT_EQ(server.trace.size(), 0u) << "nothing happens until the main window is idle";
        // A tick that is not idle does not process the queue either.
        session->OnTimerTick(false);
        EXPECT_EQ(server.trace.size(), 0u);
        Idle();

        EXPECT_EQ(server.TakeTrace(), c.trace);
        EXPECT_EQ(host.calls, c.hostCalls);
        EXPECT_EQ(session->FindMacro(Id(11)), a) << "an unchanged macro stays the same object";
        kv::CAdditionalData* record = session->CommonRoot()->additionalData.get();
        // The notified identifier exists again afterwards, either as a macro or as Common's
        // additional data record.
        EXPECT_TRUE(session->FindMacro(Id(c.notified)) != nullptr ||
                    (record && record->guid == Id(c.notified)));
        EXPECT_FALSE(session->HasSnapshot());
        EXPECT_EQ(server.connectionsOpen, 0);
        host.calls.clear();
    }
    EXPECT_EQ(settings.options[0], 9u) << "the last case's record was read into the options";
    // Common's only child is G; the record is held as additional data, not as a child.
    EXPECT_EQ(session->CommonRoot()->children.size(), 1u);
}

TEST_F(SessionNotifyTest, MacroDeletedRemovesTheMacroAndUnknownIdentifiersAreIgnored) {
    Arrange();
    // Deleting a removes it from F. The notices for 0x77 and 0x78 name identifiers that were never
    // fetched, so they cause no request and no host call.
    Notify(kDeleted, 11);
    Notify(kChanged, 0x77); // never fetched
    Notify(kDeleted, 0x78);
    Idle();
    EXPECT_TRUE(server.trace.empty());
    EXPECT_EQ(session->FindMacro(Id(11)), nullptr);
    auto* f = kv::DynamicDowncast<kv::CMenuMacro>(session->FindMacro(Id(10)));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ChildNames(*f), std::vector<std::string>{"b"});
    // Only the deletion shows: a goes away and its parent F is reported changed.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"GoingAway a", "Changed F"}));
}

TEST_F(SessionNotifyTest, InTrayHotkeysAreReleasedOnceAroundTheQueue) {
    Arrange();
    // With hotkeys in the tray, the whole queue runs between one Release and one Register, not one
    // pair per notice.
    host.tray = true;
    server.AddText(Id(10), Id(14), "e");
    Notify(kChanged, 10);
    // Deleting c reports its parent, the Personal root, as changed.
    Notify(kDeleted, 13);
    Idle();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"Release", "GoingAway F", "Changed F", "GoingAway c",
                                                    "Changed Personal", "Register"}));
}

TEST_F(SessionNotifyTest, AFailedRefetchResynchronisesAndAMenuWhoseOnlyChildWentStaysEmpty) {
    Arrange();
    // A menu with one child that the server no longer has: an empty menu with its name takes its place.
    server.nodes.erase(Id(21));
    server.nodes[Id(20)].children.clear();
    // Status 401 on the Get of G is the case that keeps G by name with no children, and the
    // session stays connected.
    server.scriptedStatus[{3, Id(20)}] = {401};
    Notify(kChanged, 20);
    Idle();
    auto* g = kv::DynamicDowncast<kv::CMenuMacro>(session->FindMacro(Id(20)));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->name, "G");
    EXPECT_TRUE(g->children.empty());
    EXPECT_TRUE(session->IsConnected());

    // Any other failure loads everything again.
    server.TakeTrace();
    // Status 410 on the Get of c counts as any other failure. The session logs out, logs in and
    // loads both trees again, and finds c once more.
    server.scriptedStatus[{3, Id(13)}] = {410};
    Notify(kChanged, 13);
    Idle();
    const std::vector<std::string> trace = server.TakeTrace();
    ASSERT_GE(trace.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + 3),
              (std::vector<std::string>{"Get c", "Logout", "Login"}));
    EXPECT_TRUE(session->IsConnected());
    EXPECT_NE(session->FindMacro(Id(13)), nullptr);
}

TEST_F(SessionNotifyTest, ARefetchThatListsAnotherMenusChildResynchronises) {
    Arrange();
    // F now lists d while G still holds it, so the re-fetch of F is refused before anything
    // changes.
    server.nodes[Id(10)].children.push_back(Id(21)); // d, which G holds
    Notify(kChanged, 10);
    Idle();
    const std::vector<std::string> trace = server.TakeTrace();
    ASSERT_GE(trace.size(), 2u);
    EXPECT_EQ(trace[0], "Get F");
    EXPECT_EQ(trace[1], "Logout") << "refused before anything changed, then loaded again";
    // The reload meets the same graph, with d under two menus, so it fails with 10037 and the
    // session ends disconnected.
    EXPECT_EQ(ui.calls, std::vector<std::string>{"Message 10037"}) << "the server's trees are refused again";
    EXPECT_FALSE(session->IsConnected());
}

TEST_F(SessionNotifyTest, DatagramsMustComeFromTheServerForThisSession) {
    Arrange();
    // Each of four datagrams must be dropped before it is queued. They are one from another
    // address, one stamped with another session number, one whose 15-byte body cannot hold an
    // identifier's four 32-bit words, and one whose header claims more bytes than arrived.
    Deliver(Notice(kDeleted, kv::wire::BuildGuidBody(Id(13))), false);                    // another address
    Deliver(Notice(kDeleted, kv::wire::BuildGuidBody(Id(13)), server.sessionNumber + 1)); // another session
    Bytes shortBody = Notice(kDeleted, Bytes(15, 0x0D));
    Deliver(shortBody);
    Bytes lying = Notice(kDeleted, kv::wire::BuildGuidBody(Id(13)));
    // The total length is read low byte first from bytes 4 and 5: 0x00 then 0x20 gives 0x2000.
    lying[4] = 0x00;
    lying[5] = 0x20; // total length 8 KiB past what arrived
    Deliver(lying);
    // No notice entered the queue, so after the idle tick c is still present.
    EXPECT_EQ(session->Notifications().Size(), 0u);
    Idle();
    EXPECT_NE(session->FindMacro(Id(13)), nullptr);

    session->Disconnect();
    // A Disconnected notice arriving after Disconnect must not leave a disconnect pending.
    Deliver(Notice(kDisconnected, {}));
    EXPECT_FALSE(session->Notifications().DisconnectPending()) << "ignored while not connected";
}

TEST_F(SessionNotifyTest, DisconnectedWithAndWithoutReconnection) {
    struct Case {
        const char* name;
        Bytes body;
        bool connected;
        std::vector<std::string> ui;
    };
    // The first body byte decides. No byte, or 1, means a disconnect with message 10038; 0 means
    // log out and log in again with no message.
    const Case cases[] = {
        {"no body: plain disconnect", {}, false, {"Message 10038"}},
        {"first byte 1: plain disconnect", {1}, false, {"Message 10038"}},
        {"first byte 0: connect again", {0}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session->Disconnect();
        server = FakeServer();
        Arrange();
        // Moving the clock on by one full interval allows a reconnection in every case.
        clock.now += kv::net::kReconnectIntervalMs;

        Deliver(Notice(kDisconnected, c.body));
        Idle();

        EXPECT_EQ(session->IsConnected(), c.connected);
        EXPECT_EQ(ui.calls, c.ui);
        const std::vector<std::string> trace = server.TakeTrace();
        ASSERT_FALSE(trace.empty());
        // Every case logs out first; only a reconnection that is followed logs in straight
        // afterwards.
        EXPECT_EQ(trace[0], "Logout");
        EXPECT_EQ(trace.size() > 1 && trace[1] == "Login", c.connected);
    }

    // A second request within the interval is not followed.
    clock.now += kv::net::kReconnectIntervalMs - 1;
    ui.calls.clear();
    // The last case reconnected one interval less one tick ago, so this request is treated as a
    // plain disconnect.
    Deliver(Notice(kDisconnected, {0}));
    Idle();
    EXPECT_FALSE(session->IsConnected());
    EXPECT_EQ(ui.calls, std::vector<std::string>{"Message 10038"});
}

TEST_F(SessionNotifyTest, KeepAliveGoesOutEvery241Ticks) {
    Arrange();
    // kKeepAliveTicks plain ticks send nothing; the tick after them sends the first keep-alive.
    for (int tick = 0; tick < kv::net::kKeepAliveTicks; ++tick) {
        session->OnTimerTick(false);
    }
    EXPECT_TRUE(notifications.sent.empty());
    session->OnTimerTick(false);
    ASSERT_EQ(notifications.sent.size(), 1u);
    const Bytes& keepAlive = notifications.sent[0];
    // A 24-byte datagram whose byte 20 marks it as a keep-alive and whose bytes 8 and 9 hold the
    // session number, low byte first.
    ASSERT_EQ(keepAlive.size(), 24u);
    EXPECT_EQ(keepAlive[20], 8) << "KeepAlive";
    EXPECT_EQ(keepAlive[8] | keepAlive[9] << 8, server.sessionNumber);
    // kKeepAliveTicks + 1 further ticks, one full period, produce the second keep-alive.
    for (int tick = 0; tick <= kv::net::kKeepAliveTicks; ++tick) {
        session->OnTimerTick(false);
    }
    EXPECT_EQ(notifications.sent.size(), 2u);

    session->Disconnect();
    // 2 * kKeepAliveTicks + 1 idle ticks, more than two periods, pass while disconnected.
    for (int tick = 0; tick <= 2 * kv::net::kKeepAliveTicks; ++tick) {
        session->OnTimerTick(true);
    }
    EXPECT_EQ(notifications.sent.size(), 2u) << "none while disconnected";
}

// Replies that break the framing or announce more than they hold fail the fetch without a crash.
TEST_F(SessionNotifyTest, HostileRepliesFailTheLoadWithoutACrash) {
    struct Case {
        const char* name;
        std::function<Bytes()> reply;
    };
    // Builds a MacroData reply whose body is Id(1) followed by the given node bytes. The case that
    // uses Id(2) instead is the one naming another identifier.
    const auto macroData = [](const Bytes& node) {
        Bytes body = kv::wire::BuildGuidBody(Id(1));
        body.insert(body.end(), node.begin(), node.end());
        return *kv::wire::BuildPacket(kv::wire::ServerCode::MacroData, {0x2345, 0, 0}, body);
    };
    const Case cases[] = {
        {"total length 0x100001",
         [] {
             Bytes p = *kv::wire::BuildPacket(kv::wire::ServerCode::MacroData, {0x2345, 0, 0}, Bytes(20, 0));
             // Bytes 4 to 7, low byte first, make the total length 0x00100001.
             p[4] = 0x01;
             p[5] = 0x00;
             p[6] = 0x10;
             p[7] = 0x00;
             return p;
         }},
        {"total length 1 MiB with a few bytes sent",
         [] {
             Bytes p = *kv::wire::BuildPacket(kv::wire::ServerCode::MacroData, {0x2345, 0, 0}, Bytes(20, 0));
             // Bytes 4 to 6 make 0x100000, and byte 7 stays as built.
             p[4] = 0x00;
             p[5] = 0x00;
             p[6] = 0x10;
             return p;
         }},
        {"child count overflowing 32 bits",
         [&] {
             return macroData({5, 0, 0x00, 0x00, 0x00, 0x10});
         }},
        {"child count of 0xFFFFFFFF",
         [&] {
             return macroData({5, 0, 0xFF, 0xFF, 0xFF, 0xFF});
         }},
        {"header length past the total",
         [] {
             Bytes p = *kv::wire::BuildPacket(kv::wire::ServerCode::MacroData, {0x2345, 0, 0}, Bytes(20, 0));
             // Byte 22 is set to 0xFF, which per the case name gives a header length beyond the
             // total.
             p[22] = 0xFF;
             return p;
         }},
        {"a MacroData for another identifier",
         [] {
             // A MacroData for Id(2) answering the Get of the Personal root, so the identifier
             // does not match the request.
             Bytes body = kv::wire::BuildGuidBody(Id(2));
             body.push_back(5);
             body.push_back(0);
             body.insert(body.end(), 4, 0);
             return *kv::wire::BuildPacket(kv::wire::ServerCode::MacroData, {0x2345, 0, 0}, body);
         }},
        {"a body shorter than 18 bytes",
         [] {
             // A 17-byte body, one under the 18 bytes the case name gives as the minimum.
             return *kv::wire::BuildPacket(kv::wire::ServerCode::MacroData, {0x2345, 0, 0}, Bytes(17, 1));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session->Disconnect();
        server = FakeServer();
        ui.calls.clear();
        const Bytes reply = c.reply();
        // Only the Get of the Personal root (header code 3 with its identifier) gets the hostile
        // reply, so the Common root loads normally before it.
        server.replace = [&reply, this](const kv::wire::Packet& p) -> std::optional<Bytes> {
            if (p.header.code == 3 && kv::wire::ParseGuidBody(p.body) == server.personalRoot) {
                return reply;
            }
            return std::nullopt;
        };

        EXPECT_FALSE(session->Connect());

        // Every hostile reply ends as the same load failure, 10037, and the Common root loaded
        // earlier is dropped too.
        EXPECT_EQ(ui.calls, std::vector<std::string>{"Message 10037"});
        EXPECT_EQ(session->CommonRoot(), nullptr);
        EXPECT_EQ(server.connectionsOpen, 0);
    }
}

} // namespace
} // namespace kvtest
