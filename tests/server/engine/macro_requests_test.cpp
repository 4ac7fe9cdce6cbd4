// Macro requests on a real server over loopback: GetMacro, LockMacro, UnlockMacro, StoreMacro and
// DeleteMacro with the lock rules and the status code of every refusal.

#include "running_server.h"
#include "wire_test_client.h"

#include "netclient/wire/macro_node.h"
#include "netclient/wire/status_text.h"

#include <gtest/gtest.h>

namespace kv::server::test {
namespace {

using wire::CommandCode;
using wire::ServerCode;
using wire::StatusCode;

// Turns a StatusCode into its wire number so it compares with the number ExpectStatus returns.
constexpr uint16_t Code(StatusCode code) {
    return wire::CodeOf(code);
}

// Storages: the common root lists menu M, which lists X; alice's root lists her menu P with child Q;
// bob has his own root.
class MacroRequestsTest : public ::testing::Test {
protected:
    // Children are put before the menus that list them, since Put needs them stored; putting m_
    // and p_ then makes x_ and q_ their children.
    MacroRequestsTest() {
        aliceRoot_ = store_.AddUser("alice", "a");
        bobRoot_ = store_.AddUser("bob", "b");
        store_.Put(x_, MacroNode{1, {}, {1, 2, 3}}, kCommonRoot);
        store_.Put(m_, MacroNode{kNodeKindMenu, {x_}, {9}}, kCommonRoot, kCommonRoot);
        store_.Put(q_, MacroNode{1, {}, {4}}, aliceRoot_);
        store_.Put(p_, MacroNode{kNodeKindMenu, {q_}, {8}}, aliceRoot_, aliceRoot_);
    }
    // Members are destroyed in reverse order, so bob's and alice's sessions go first, then the
    // server stops, and only then is the store gone.
    void StartServer(const ServeOptions& options = TestServeOptions()) {
        server_ = std::make_unique<RunningServer>(store_, options);
        alice_ = std::make_unique<TestSession>(LogIn(server_->Port(), "alice", "a"));
        bob_ = std::make_unique<TestSession>(LogIn(server_->Port(), "bob", "b"));
    }

    static uint16_t Request(TestSession& session, CommandCode code, const MacroGuid& id) {
        session.connection.SendGuidCommand(code, id, session.number);
        return session.connection.ExpectStatus();
    }
    static uint16_t Store(TestSession& session, const MacroGuid& id, const wire::MacroNode& node) {
        session.connection.Send(CommandCode::StoreMacro, wire::EncodeMacroBody(id, node), session.number);
        return session.connection.ExpectStatus();
    }
    // Any reply other than MacroData gives nullopt, so callers dereference it only where success
    // is expected.
    static std::optional<wire::MacroBody> Get(TestSession& session, const MacroGuid& id) {
        session.connection.SendGuidCommand(CommandCode::GetMacro, id, session.number);
        const wire::Packet reply = session.connection.Expect();
        if (reply.header.code != wire::CodeOf(ServerCode::MacroData)) {
            return std::nullopt;
        }
        return wire::DecodeMacroBody(reply.body);
    }

    FakeMacroStore store_;
    MacroGuid aliceRoot_, bobRoot_;
    const MacroGuid x_ = NewMacroGuid(), m_ = NewMacroGuid(), p_ = NewMacroGuid(), q_ = NewMacroGuid();
    std::unique_ptr<RunningServer> server_;
    std::unique_ptr<TestSession> alice_, bob_;
};

TEST_F(MacroRequestsTest, GetMacroGivesTheNodeOrRefuses) {
    StartServer();
    const std::optional<wire::MacroBody> menu = Get(*alice_, m_);
    ASSERT_TRUE(menu.has_value());
    EXPECT_EQ(menu->guid, m_);
    EXPECT_EQ(menu->node, (wire::MacroNode{kNodeKindMenu, {x_}, {9}}));
    const std::optional<wire::MacroBody> root = Get(*bob_, bobRoot_);
    ASSERT_TRUE(root.has_value());
    // Bob may read his own root; the node says it is a storage root.
    EXPECT_TRUE(root->node.IsStorageRoot());

    EXPECT_EQ(Request(*alice_, CommandCode::GetMacro, NewMacroGuid()), Code(StatusCode::NoSuchMacro));
    // p_ lives in alice's storage, so bob is denied even though he names it directly.
    EXPECT_EQ(Request(*bob_, CommandCode::GetMacro, p_), Code(StatusCode::AccessDenied));
    EXPECT_EQ(Request(*bob_, CommandCode::GetMacro, aliceRoot_), Code(StatusCode::AccessDenied));
}

TEST_F(MacroRequestsTest, LocksBelongToOneSession) {
    StartServer();
    TestSession alice2 = LogIn(server_->Port(), "alice", "a");
    EXPECT_EQ(Request(*alice_, CommandCode::LockMacro, x_), Code(StatusCode::Ok));
    EXPECT_EQ(Request(*alice_, CommandCode::LockMacro, x_), Code(StatusCode::Ok))
        << "locking again refreshes";
    EXPECT_EQ(Request(*bob_, CommandCode::LockMacro, x_), Code(StatusCode::LockedByOther));
    // The lock belongs to alice's first session, not to the user, so her second session is refused
    // too.
    EXPECT_EQ(Request(alice2, CommandCode::LockMacro, x_), Code(StatusCode::LockedByOther))
        << "same user, other session";
    EXPECT_EQ(Request(*bob_, CommandCode::UnlockMacro, x_), Code(StatusCode::NotLockedByYou));
    EXPECT_EQ(Request(*alice_, CommandCode::UnlockMacro, x_), Code(StatusCode::Ok));
    // Once unlocked, a second unlock finds no lock of hers.
    EXPECT_EQ(Request(*alice_, CommandCode::UnlockMacro, x_), Code(StatusCode::NotLockedByYou));
    EXPECT_EQ(Request(*bob_, CommandCode::LockMacro, x_), Code(StatusCode::Ok));

    EXPECT_EQ(Request(*alice_, CommandCode::LockMacro, NewMacroGuid()), Code(StatusCode::NoSuchMacro));
    EXPECT_EQ(Request(*bob_, CommandCode::LockMacro, q_), Code(StatusCode::AccessDenied));
}

TEST_F(MacroRequestsTest, LocksPerSessionAreBounded) {
    ServeOptions options = TestServeOptions();
    options.engine.maxLocksPerSession = 2;
    StartServer(options);
    EXPECT_EQ(Request(*alice_, CommandCode::LockMacro, x_), Code(StatusCode::Ok));
    EXPECT_EQ(Request(*alice_, CommandCode::LockMacro, m_), Code(StatusCode::Ok));
    // At the bound of two, a third distinct lock is refused with NotLockedByYou.
    EXPECT_EQ(Request(*alice_, CommandCode::LockMacro, p_), Code(StatusCode::NotLockedByYou));
    EXPECT_EQ(Request(*alice_, CommandCode::LockMacro, x_), Code(StatusCode::Ok))
        << "a held lock is refreshed";
    EXPECT_EQ(Request(*alice_, CommandCode::UnlockMacro, x_), Code(StatusCode::Ok));
    // Unlocking x_ brought alice back to one lock, so p_ now fits.
    EXPECT_EQ(Request(*alice_, CommandCode::LockMacro, p_), Code(StatusCode::Ok));
}

TEST_F(MacroRequestsTest, StoreNeedsTheLockOfAnExistingMacroOnly) {
    StartServer();
    const wire::MacroNode changed{1, {}, {7, 7}};
    // x_ already exists, so storing it needs alice's own lock.
    EXPECT_EQ(Store(*alice_, x_, changed), Code(StatusCode::NotLockedByYou));
    ASSERT_EQ(Request(*bob_, CommandCode::LockMacro, x_), Code(StatusCode::Ok));
    EXPECT_EQ(Store(*alice_, x_, changed), Code(StatusCode::NotLockedByYou)) << "locked by another session";
    ASSERT_EQ(Request(*bob_, CommandCode::UnlockMacro, x_), Code(StatusCode::Ok));
    ASSERT_EQ(Request(*alice_, CommandCode::LockMacro, x_), Code(StatusCode::Ok));
    EXPECT_EQ(Store(*alice_, x_, changed), Code(StatusCode::Ok));
    // Bob reads the stored node right away through the same store.
    EXPECT_EQ(Get(*bob_, x_)->node, changed);

    const MacroGuid fresh = NewMacroGuid();
    // fresh is new, so it needs no lock and goes into alice's personal storage.
    EXPECT_EQ(Store(*alice_, fresh, wire::MacroNode{1, {}, {5}}), Code(StatusCode::Ok))
        << "a new macro needs no lock";
    // q_ exists in alice's storage, so bob's store is denied before any lock question.
    EXPECT_EQ(Store(*bob_, q_, wire::MacroNode{1, {}, {5}}), Code(StatusCode::AccessDenied));
    // The store's refusal comes through with its code.
    ASSERT_EQ(Request(*alice_, CommandCode::LockMacro, p_), Code(StatusCode::Ok));
    // The child guid is unknown to the store, whose BreaksStructure comes back as StoreBreaksTree.
    EXPECT_EQ(Store(*alice_, p_, wire::MacroNode{kNodeKindMenu, {NewMacroGuid()}, {8}}),
              Code(StatusCode::StoreBreaksTree));
}

TEST_F(MacroRequestsTest, DeleteNeedsTheParentsLock) {
    StartServer();
    // Deleting x_ takes the lock of m_, the menu that lists it.
    EXPECT_EQ(Request(*alice_, CommandCode::DeleteMacro, x_), Code(StatusCode::NotLockedByYou));
    ASSERT_EQ(Request(*alice_, CommandCode::LockMacro, x_), Code(StatusCode::Ok));
    EXPECT_EQ(Request(*alice_, CommandCode::DeleteMacro, x_), Code(StatusCode::NotLockedByYou))
        << "the macro's own lock is not the menu's";
    ASSERT_EQ(Request(*alice_, CommandCode::LockMacro, m_), Code(StatusCode::Ok));
    EXPECT_EQ(Request(*alice_, CommandCode::DeleteMacro, x_), Code(StatusCode::Ok));
    EXPECT_EQ(Request(*alice_, CommandCode::GetMacro, x_), Code(StatusCode::NoSuchMacro));
    // A second delete finds nothing and gives NoSuchMacro.
    EXPECT_EQ(Request(*alice_, CommandCode::DeleteMacro, x_), Code(StatusCode::NoSuchMacro));
    // The deletion also took x_ out of m_'s children.
    EXPECT_TRUE(Get(*alice_, m_)->node.children.empty());

    // The common root can be locked like any node, but a root cannot be deleted.
    ASSERT_EQ(Request(*alice_, CommandCode::LockMacro, kCommonRoot), Code(StatusCode::Ok));
    EXPECT_EQ(Request(*alice_, CommandCode::DeleteMacro, kCommonRoot), Code(StatusCode::DeleteBreaksTree));
    // q_ is in alice's storage, so bob is denied before any lock question.
    EXPECT_EQ(Request(*bob_, CommandCode::DeleteMacro, q_), Code(StatusCode::AccessDenied));
}

TEST_F(MacroRequestsTest, DeleteRefusedWhileAnotherSessionLocksInsideTheSubtree) {
    StartServer();
    TestSession alice2 = LogIn(server_->Port(), "alice", "a");
    // alice2 holds q_, a child of p_; alice holds p_'s menu, her root, which is the lock a delete
    // of p_ needs.
    ASSERT_EQ(Request(alice2, CommandCode::LockMacro, q_), Code(StatusCode::Ok));
    ASSERT_EQ(Request(*alice_, CommandCode::LockMacro, aliceRoot_), Code(StatusCode::Ok));
    // With the menu's lock held, another session's lock anywhere in the subtree still refuses the
    // delete.
    EXPECT_EQ(Request(*alice_, CommandCode::DeleteMacro, p_), Code(StatusCode::LockedByOther));
    ASSERT_EQ(Request(alice2, CommandCode::UnlockMacro, q_), Code(StatusCode::Ok));
    EXPECT_EQ(Request(*alice_, CommandCode::DeleteMacro, p_), Code(StatusCode::Ok));
    // q_ went with p_ as part of its subtree.
    EXPECT_EQ(Request(*alice_, CommandCode::GetMacro, q_), Code(StatusCode::NoSuchMacro));
}

} // namespace
} // namespace kv::server::test
