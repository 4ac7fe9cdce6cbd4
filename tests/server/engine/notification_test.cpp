// Notifications on a real server over loopback: after each change every other session that sees the
// storage gets a datagram at its announced port with its own session number; the changer never does.
// "Never" is checked by order: a later change that the session must hear about arrives first.

#include "running_server.h"
#include "wire_test_client.h"

#include "netclient/wire/datagram.h"
#include "netclient/wire/macro_node.h"
#include "netclient/wire/status_text.h"

#include <gtest/gtest.h>

namespace kv::server::test {
namespace {

using wire::CommandCode;
using wire::NoticeKind;
using wire::StatusCode;

// The wire number of Ok, compared with each reply's status.
constexpr uint16_t kOk = wire::CodeOf(StatusCode::Ok);

// Kind and guid come from the notice, and the session number from the datagram header.
struct Notice {
    NoticeKind kind;
    MacroGuid guid;
    uint16_t sessionNumber;
};

// Throws when no datagram comes, which GoogleTest reports as a failure of the running test.
Notice NextNotice(TestSession& session) {
    const std::optional<std::vector<uint8_t>> datagram = session.udp->Receive();
    if (!datagram) {
        throw std::runtime_error("no notification came");
    }
    const wire::ServerNotice notice = wire::ReadServerNotice(*datagram);
    return Notice{notice.kind, notice.guid, wire::CheckDatagram(*datagram).header.sessionNumber};
}

class NotificationTest : public ::testing::Test {
protected:
    // The server is started last, after the store holds every node, so both users see the tree
    // from their first request.
    NotificationTest() {
        aliceRoot_ = store_.AddUser("alice", "a");
        store_.AddUser("bob", "b");
        store_.Put(x_, MacroNode{1, {}, {1}}, kCommonRoot);
        store_.Put(y_, MacroNode{1, {}, {2}}, kCommonRoot);
        store_.Put(m_, MacroNode{kNodeKindMenu, {x_, y_}, {9}}, kCommonRoot, kCommonRoot);
        store_.Put(p_, MacroNode{1, {}, {3}}, aliceRoot_, aliceRoot_);
        server_ = std::make_unique<RunningServer>(store_);
    }

    // Locks, then stores a plain node with one byte; a failed ASSERT here returns only from this
    // helper, and the test goes on.
    static void Change(TestSession& session, const MacroGuid& id, uint8_t value) {
        session.connection.SendGuidCommand(CommandCode::LockMacro, id, session.number);
        ASSERT_EQ(session.connection.ExpectStatus(), kOk);
        session.connection.Send(CommandCode::StoreMacro,
                                wire::EncodeMacroBody(id, wire::MacroNode{1, {}, {value}}), session.number);
        ASSERT_EQ(session.connection.ExpectStatus(), kOk);
    }

    FakeMacroStore store_;
    MacroGuid aliceRoot_;
    const MacroGuid x_ = NewMacroGuid(), y_ = NewMacroGuid(), m_ = NewMacroGuid(), p_ = NewMacroGuid();
    std::unique_ptr<RunningServer> server_;
};

TEST_F(NotificationTest, CommonChangeReachesEveryOtherSessionButNotTheChanger) {
    TestSession alice = LogIn(server_->Port(), "alice", "a");
    TestSession alice2 = LogIn(server_->Port(), "alice", "a");
    TestSession bob = LogIn(server_->Port(), "bob", "b");

    // alice2, the same user in another session, and bob each get the notice with their own session
    // number.
    Change(alice, x_, 5);
    for (TestSession* other : {&alice2, &bob}) {
        const Notice notice = NextNotice(*other);
        EXPECT_EQ(notice.kind, NoticeKind::MacroChanged);
        EXPECT_EQ(notice.guid, x_);
        EXPECT_EQ(notice.sessionNumber, other->number);
    }
    Change(bob, y_, 6);
    // Alice's first datagram must be bob's change of y_, so nothing about her own change of x_
    // reached her.
    const Notice first = NextNotice(alice);
    EXPECT_EQ(first.guid, y_) << "alice was told of her own change";
    EXPECT_EQ(first.sessionNumber, alice.number);
}

TEST_F(NotificationTest, PersonalChangeReachesOnlyTheSameUsersOtherSessions) {
    TestSession alice = LogIn(server_->Port(), "alice", "a");
    TestSession alice2 = LogIn(server_->Port(), "alice", "a");
    TestSession bob = LogIn(server_->Port(), "bob", "b");

    // p_ is in alice's personal storage, so only her other session hears of it.
    Change(alice, p_, 7);
    const Notice own = NextNotice(alice2);
    EXPECT_EQ(own.kind, NoticeKind::MacroChanged);
    EXPECT_EQ(own.guid, p_);

    Change(alice, x_, 8);
    // Bob's first datagram must be about x_, so the change of p_ never reached him.
    const Notice first = NextNotice(bob);
    EXPECT_EQ(first.guid, x_) << "bob was told of a change in alice's storage";
}

TEST_F(NotificationTest, DeletionAnnouncesTheTopThenItsMenu) {
    TestSession alice = LogIn(server_->Port(), "alice", "a");
    TestSession bob = LogIn(server_->Port(), "bob", "b");
    // Deleting x_ needs the lock of its menu m_, not of x_.
    alice.connection.SendGuidCommand(CommandCode::LockMacro, m_, alice.number);
    ASSERT_EQ(alice.connection.ExpectStatus(), kOk);
    alice.connection.SendGuidCommand(CommandCode::DeleteMacro, x_, alice.number);
    ASSERT_EQ(alice.connection.ExpectStatus(), kOk);

    // Bob hears of the deleted node before the menu that listed it.
    const Notice deleted = NextNotice(bob);
    EXPECT_EQ(deleted.kind, NoticeKind::MacroDeleted);
    EXPECT_EQ(deleted.guid, x_);
    const Notice changed = NextNotice(bob);
    EXPECT_EQ(changed.kind, NoticeKind::MacroChanged);
    EXPECT_EQ(changed.guid, m_);
}

TEST_F(NotificationTest, RefusedChangesAnnounceNothing) {
    TestSession alice = LogIn(server_->Port(), "alice", "a");
    TestSession bob = LogIn(server_->Port(), "bob", "b");
    // Without the lock: refused, so nothing may be announced before the next real change.
    alice.connection.Send(CommandCode::StoreMacro, wire::EncodeMacroBody(x_, wire::MacroNode{1, {}, {1}}),
                          alice.number);
    // The refused store leaves no notice, so bob's next one must be about y_.
    ASSERT_EQ(alice.connection.ExpectStatus(), wire::CodeOf(StatusCode::NotLockedByYou));
    Change(alice, y_, 3);
    EXPECT_EQ(NextNotice(bob).guid, y_);
}

} // namespace
} // namespace kv::server::test
