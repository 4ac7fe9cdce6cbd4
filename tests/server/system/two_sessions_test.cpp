// Two users, and one user twice, working on the same trees through the real server: locks keep them
// apart, a change reaches the other sessions' UDP sockets (never the changer's, never a user who cannot
// see the storage), and an expired session loses its locks and is told so.

#include "system_fixture.h"

#include "framework/macro_guid_text.h"
#include "tools/kvprobe/probe_macros.h"

#include <algorithm>
#include <cstdio>

namespace kv::system_test {
namespace {

using probe::CapturedDatagram;
using probe::Clock;
using probe::IsNotice;
using wire::NoticeKind;

constexpr auto kNotifyWait = std::chrono::seconds(10);

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Datagrams a session got about `id` so far.
size_t CountAbout(const Session& session, const MacroGuid& id) {
    const std::vector<CapturedDatagram> all = session.inbox->All();
    return static_cast<size_t>(std::count_if(all.begin(), all.end(), [&](const CapturedDatagram& c) {
        return c.notice.kind != NoticeKind::Ignored && c.notice.guid == id;
    }));
}

// Stores a new text macro and lists it last in `menu` (whose lock the session must hold). `listed`:
// when the StoreMacro of the menu was sent.
MacroGuid AddText(Session& session, const MacroGuid& menu, const std::string& text,
                  Clock::time_point* listed = nullptr) {
    const MacroGuid id = NewId();
    ExpectStatus(session->StoreMacro(id, probe::TextNode(id, "text", text)), 200, "StoreMacro new text");
    std::optional<wire::MacroBody> body = probe::MacroOf(session->GetMacro(menu));
    if (!body) {
        throw std::runtime_error("GetMacro of the menu failed");
    }
    body->node.children.push_back(id);
    if (listed != nullptr) {
        *listed = Clock::now();
    }
    ExpectStatus(session->StoreMacro(menu, body->node), 200, "StoreMacro menu");
    return id;
}

// Waits until the session has more than `before` notices of `kind` about `id`.
bool WaitForMore(const Session& session, NoticeKind kind, const MacroGuid& id, size_t before) {
    const auto matches = IsNotice(kind, id);
    return session.inbox->WaitUntil(
        [&](const std::vector<CapturedDatagram>& all) {
            return static_cast<size_t>(std::count_if(all.begin(), all.end(), matches)) > before;
        },
        kNotifyWait);
}

class TwoSessions : public ::testing::Test {
protected:
    void SetUp() override { KV_REQUIRE_SERVE(); }
};

TEST_F(TwoSessions, LocksKeepUsersApartAndChangesReachTheOthers) {
    SystemServer server({"--failure-delay-seconds", "0.05"});
    server.Start();
    Session alice = server.LogIn("alice", "127.0.0.1");
    Session alice2 = server.LogIn("alice", "127.0.0.2"); // the same user twice
    Session bob = server.LogIn("bob", "127.0.0.3");
    const MacroGuid common{};

    // alice builds a menu with one text macro in the common storage.
    ExpectStatus(alice->LockMacro(common), 200, "alice locks the common root");
    const MacroGuid menu = NewId();
    ExpectStatus(alice->StoreMacro(menu, probe::MenuNode(menu, "team")), 200, "new menu");
    std::optional<wire::MacroBody> root = probe::MacroOf(alice->GetMacro(common));
    ASSERT_TRUE(root);
    root->node.children.push_back(menu);
    ExpectStatus(alice->StoreMacro(common, root->node), 200, "menu listed in the common root");
    ExpectStatus(alice->UnlockMacro(common), 200, "alice unlocks the common root");
    ExpectStatus(alice->LockMacro(menu), 200, "alice locks the menu");
    const MacroGuid first = AddText(alice, menu, "first text");
    ExpectStatus(alice->UnlockMacro(menu), 200, "alice unlocks the menu");

    // bob holds the menu: alice can neither lock nor change it, nor delete from it.
    ExpectStatus(bob->LockMacro(menu), 200, "bob locks the menu");
    ExpectStatus(alice->LockMacro(menu), 405, "alice locks the menu bob holds");
    ExpectStatus(alice->StoreMacro(menu, probe::MenuNode(menu, "alice's name")), 406,
                 "alice stores the menu");
    ExpectStatus(alice->DeleteMacro(first), 406, "alice deletes from the menu bob holds");
    ExpectStatus(alice->DeleteMacro(common), 408, "alice deletes the common root");

    // bob adds a macro; both sessions of alice hear of it, bob does not.
    alice.inbox->Clear();
    alice2.inbox->Clear();
    Clock::time_point changed;
    const MacroGuid second = AddText(bob, menu, "second text, by bob", &changed);
    const std::optional<CapturedDatagram> heard =
        alice.inbox->WaitFor(IsNotice(NoticeKind::MacroChanged, menu), kNotifyWait);
    ASSERT_TRUE(heard) << "alice got no MacroChanged for the menu";
    ASSERT_TRUE(alice2.inbox->WaitFor(IsNotice(NoticeKind::MacroChanged, menu), kNotifyWait))
        << "alice's second session got no MacroChanged";
    EXPECT_EQ(heard->sessionNumber, alice->SessionNumber());
    EXPECT_EQ(heard->datagram.from.address, "127.0.0.1");
    std::printf("MacroChanged reached the other session %.2f ms after the StoreMacro was sent\n",
                Milliseconds(heard->datagram.at - changed));

    // bob unlocks; alice locks and reads bob's change.
    ExpectStatus(bob->UnlockMacro(menu), 200, "bob unlocks the menu");
    ExpectStatus(alice->LockMacro(menu), 200, "alice locks the menu after bob");
    const std::optional<wire::MacroBody> seen = probe::MacroOf(alice->GetMacro(menu));
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->node.children, (std::vector<MacroGuid>{first, second}));
    const std::optional<wire::MacroBody> secondBody = probe::MacroOf(alice->GetMacro(second));
    ASSERT_TRUE(secondBody);
    EXPECT_EQ(probe::TextOfRecord(secondBody->node.record), "second text, by bob");

    // alice deletes bob's macro: bob and alice's other session hear MacroDeleted.
    bob.inbox->Clear();
    const Clock::time_point deleted = Clock::now();
    ExpectStatus(alice->DeleteMacro(second), 200, "alice deletes bob's macro");
    const std::optional<CapturedDatagram> gone =
        bob.inbox->WaitFor(IsNotice(NoticeKind::MacroDeleted, second), kNotifyWait);
    ASSERT_TRUE(gone) << "bob got no MacroDeleted";
    ASSERT_TRUE(alice2.inbox->WaitFor(IsNotice(NoticeKind::MacroDeleted, second), kNotifyWait));
    std::printf("MacroDeleted reached the other session %.2f ms after the request was sent\n",
                Milliseconds(gone->datagram.at - deleted));
    EXPECT_EQ(bob->GetMacro(second).StatusCode(), 401);

    // Who is told of what. Loopback keeps one socket's datagrams in order, so once a later notice has
    // reached a session, every earlier one sent to it is in.
    alice.inbox->Clear();
    alice2.inbox->Clear();
    bob.inbox->Clear();
    ExpectStatus(alice->LockMacro(alice->PersonalRoot()), 200, "alice locks her personal root");
    const MacroGuid personal = AddText(alice, alice->PersonalRoot(), "alice's own");
    ASSERT_TRUE(alice2.inbox->WaitFor(IsNotice(NoticeKind::MacroChanged, alice->PersonalRoot()), kNotifyWait))
        << "alice's other session was not told of her personal storage";
    ExpectStatus(bob->LockMacro(common), 200, "bob locks the common root");
    std::optional<wire::MacroBody> commonRoot = probe::MacroOf(bob->GetMacro(common));
    ASSERT_TRUE(commonRoot);
    ExpectStatus(bob->StoreMacro(common, commonRoot->node), 200, "bob stores the common root");
    ASSERT_TRUE(WaitForMore(alice, NoticeKind::MacroChanged, common, 0));
    AddText(alice, menu, "marker"); // alice still holds the menu
    ASSERT_TRUE(WaitForMore(bob, NoticeKind::MacroChanged, menu, 0));
    ASSERT_TRUE(WaitForMore(alice2, NoticeKind::MacroChanged, menu, 0));
    ExpectStatus(bob->StoreMacro(common, commonRoot->node), 200, "bob stores the common root again");
    ASSERT_TRUE(WaitForMore(alice, NoticeKind::MacroChanged, common, 1));

    EXPECT_EQ(CountAbout(bob, alice->PersonalRoot()) + CountAbout(bob, personal), 0u)
        << "bob was told of alice's personal storage";
    EXPECT_EQ(CountAbout(bob, common), 0u) << "bob was told of his own change";
    EXPECT_EQ(
        CountAbout(alice, menu) + CountAbout(alice, alice->PersonalRoot()) + CountAbout(alice, personal), 0u)
        << "alice was told of her own changes";
    alice->Logout();
    alice2->Logout();
    bob->Logout();
}

TEST_F(TwoSessions, ExpiryFreesLocksAndSendsDisconnected) {
    // Sessions end 1.5 s after their last request or keep-alive.
    SystemServer server({"--session-seconds", "1.5", "--failure-delay-seconds", "0.05"});
    server.Start();
    Session alice = server.LogIn("alice", "127.0.0.1");
    Session bob = server.LogIn("bob", "127.0.0.2");
    const MacroGuid common{};
    const Clock::time_point lastRequest = Clock::now();
    ExpectStatus(alice->LockMacro(common), 200, "alice locks the common root");
    ExpectStatus(bob->LockMacro(common), 405, "bob locks what alice holds");
    alice->Close();

    // bob keeps his session with keep-alives only; alice goes silent.
    std::optional<CapturedDatagram> told;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    while (!told && Clock::now() < deadline) {
        ASSERT_TRUE(bob.KeepAlive());
        told = alice.inbox->WaitFor(probe::IsDisconnect(), std::chrono::milliseconds(300));
    }
    ASSERT_TRUE(told) << "no Disconnected within 20 s";
    std::printf("Disconnected (%s) came %.0f ms after alice's last request (lifetime 1500 ms)\n",
                told->notice.kind == NoticeKind::Reconnect ? "connect again" : "stay away",
                Milliseconds(told->datagram.at - lastRequest));
    EXPECT_GE(told->datagram.at - lastRequest, std::chrono::milliseconds(1500));
    EXPECT_EQ(told->sessionNumber, alice->SessionNumber());

    // bob, kept alive by keep-alives alone for longer than a lifetime, now gets the lock.
    ExpectStatus(bob->LockMacro(common), 200, "bob locks after alice's session expired");
    // alice's old number is no longer a session.
    std::string error;
    ASSERT_TRUE(alice->OpenRaw(error)) << error;
    probe::ReplyOf(alice->Connection()->Receive());
    ExpectStatus(alice->AttachSession(alice->SessionNumber()), 409, "attaching the expired session");
    bob->Logout();
}

} // namespace
} // namespace kv::system_test
