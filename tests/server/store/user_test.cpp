// User accounts: adding, finding, listing, changing and deleting them, with their personal storages.

#include "store_fixture.h"

namespace kv::server::testing {
namespace {

// Each personal root is found as a root that is its own storage, reads back with no record and no
// children, and is closed to the other user.
TEST_F(StoreTest, UsersGetDistinctPersonalRootsThatExistAsEmptyRoots) {
    EXPECT_FALSE(alicesRoot.IsNone());
    EXPECT_FALSE(bobsRoot.IsNone());
    EXPECT_NE(alicesRoot, bobsRoot);
    for (const MacroGuid& root : {alicesRoot, bobsRoot}) {
        const std::optional<MacroPlace> place = store->FindMacro(root);
        ASSERT_TRUE(place.has_value());
        EXPECT_TRUE(place->isRoot);
        EXPECT_EQ(place->storage, root);
    }
    MacroNode node;
    ASSERT_TRUE(store->GetMacro(Alice(), alicesRoot, node).Ok());
    EXPECT_TRUE(node.record.empty());
    EXPECT_TRUE(node.children.empty());
    EXPECT_EQ(store->GetMacro(Bob(), alicesRoot, node).status, StoreStatus::AccessDenied);
}

// The test expects alice to hold digest {1} with the right to change it, bob digest {2} without
// it, and ListUsers to return alice before bob.
TEST_F(StoreTest, AccountsKeepDigestFlagAndRoot) {
    const std::optional<UserAccount> alice = store->FindUser("alice");
    ASSERT_TRUE(alice.has_value());
    EXPECT_EQ(alice->digest, PasswordDigest{1});
    EXPECT_TRUE(alice->mayChangePassword);
    EXPECT_FALSE(store->FindUser("Alice").has_value()); // names compare byte for byte
    EXPECT_FALSE(store->FindUser("carol").has_value());

    const std::vector<UserAccount> users = store->ListUsers();
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0].name, "alice");
    EXPECT_EQ(users[1].name, "bob");
    EXPECT_FALSE(users[1].mayChangePassword);
}

TEST_F(StoreTest, AddRefusesTakenAndInvalidNames) {
    // A taken name is refused, and the existing account keeps its digest.
    EXPECT_EQ(store->AddUser("alice", PasswordDigest{9}, true).status, UserStatus::NameTaken);
    EXPECT_EQ(store->FindUser("alice")->digest, PasswordDigest{1});
    for (const std::string& name :
         {std::string(), std::string("tab\there"), std::string(256, 'x'), std::string("nul\0x", 5)}) {
        EXPECT_EQ(store->AddUser(name, PasswordDigest{}, true).status, UserStatus::InvalidName);
    }
    // 255 bytes is accepted, one below the refused 256.
    EXPECT_TRUE(store->AddUser(std::string(255, 'x'), PasswordDigest{}, true).Ok());
    EXPECT_TRUE(store->AddUser("M\xFCller", PasswordDigest{}, true).Ok()); // code-page bytes
    EXPECT_TRUE(store->FindUser("M\xFCller").has_value());
}

// ChangePasswordDigest refuses a user whose flag is off and keeps the old digest; the Set calls
// ignore the flag, and once bob's flag is set his own change passes.
TEST_F(StoreTest, ChangePasswordFollowsTheUsersFlag) {
    const PasswordDigest fresh{7, 7, 7};
    EXPECT_EQ(store->ChangePasswordDigest("alice", fresh).status, StoreStatus::Ok);
    EXPECT_EQ(store->FindUser("alice")->digest, fresh);
    EXPECT_EQ(store->ChangePasswordDigest("bob", fresh).status, StoreStatus::PasswordChangeRefused);
    EXPECT_EQ(store->FindUser("bob")->digest, PasswordDigest{2});
    EXPECT_EQ(store->ChangePasswordDigest("carol", fresh).status, StoreStatus::NotFound);

    // The administrator sets passwords and flags regardless.
    ASSERT_TRUE(store->SetPasswordDigest("bob", fresh).Ok());
    EXPECT_EQ(store->FindUser("bob")->digest, fresh);
    ASSERT_TRUE(store->SetMayChangePassword("bob", true).Ok());
    EXPECT_EQ(store->ChangePasswordDigest("bob", PasswordDigest{3}).status, StoreStatus::Ok);
    EXPECT_EQ(store->SetPasswordDigest("carol", fresh).status, UserStatus::NotFound);
    EXPECT_EQ(store->SetMayChangePassword("carol", true).status, UserStatus::NotFound);
}

// Macros in alice's storage go with her, listed or not, while the one she listed in the common
// storage stays.
TEST_F(StoreTest, DeletingAUserDeletesThePersonalStorageOnly) {
    const MacroGuid personal = Id(1);
    const MacroGuid unlisted = Id(2);
    const MacroGuid common = Id(3);
    AddUnder(Alice(), alicesRoot, personal, Leaf(personal));
    ASSERT_TRUE(Store(Alice(), unlisted, Leaf(unlisted)).Ok());
    AddUnder(Alice(), kCommonRoot, common, Leaf(common));

    ASSERT_TRUE(store->DeleteUser("alice").Ok());
    EXPECT_FALSE(store->FindUser("alice").has_value());
    EXPECT_FALSE(Exists(alicesRoot));
    EXPECT_FALSE(Exists(personal));
    EXPECT_FALSE(Exists(unlisted));
    EXPECT_TRUE(Exists(common));
    EXPECT_EQ(store->DeleteUser("alice").status, UserStatus::NotFound);
    // The tree passes the consistency check after the deletion; Alice() below still names the
    // deleted root.
    EXPECT_TRUE(store->Check().empty());
    // A session of the deleted user can store nothing new.
    EXPECT_EQ(Store(Alice(), Id(4), Leaf(Id(4))).status, StoreStatus::AccessDenied);
}

} // namespace
} // namespace kv::server::testing
