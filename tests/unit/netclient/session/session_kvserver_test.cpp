// The client session against the built kvserver on loopback: two users share the common storage,
// changes under locks reach the other session as notifications, a lock held by one makes the other ask,
// storage data survives a new login, and a wrong password leaves the client disconnected.

#include "posix_transport.h"
#include "session_fixture.h"

#include "netclient/session/server_change.h"
#include "netclient/wire/password_digest.h"
#include "server_process.h"

#include "macros/macro_kinds.h"

#include <chrono>
#include <thread>

namespace kvtest {
namespace {

using kv::net::ChangeLock;
using kv::net::ChangeStep;
using kv::net::ServerChange;
using kv::system_test::RunKvserver;
using kv::system_test::ServerProcess;
using kv::system_test::TempFolder;

// A session over the real POSIX transport and notification socket, talking to the loopback server,
// with fakes for the user, the settings, the host and the strings.
struct RealClient {
    RealClient(uint16_t port, const std::string& user, const std::string& password) {
        settings.server = kv::net::ServerSettings{"127.0.0.1", port, 5, user, true};
        // With the password's digest remembered, Connect logs in without asking the user.
        settings.digest = kv::wire::PasswordDigest(password);
        ui.settings = &settings;
        session = std::make_unique<kv::net::ClientSession>(kv::net::SessionParts{
            transport, notifications, clock, ui, settings, host, events, strings, 0, 0x10000});
    }

    // Takes datagrams as the socket's read events would until `done` holds, for at most 5 s.
    bool Await(const std::function<bool()>& done) {
        // This is a busy loop: each pass reads any waiting datagrams and ticks the timer, then
        // checks `done`, and it gives up with false once five seconds have passed.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            session->OnDatagramReady();
            session->OnTimerTick(true);
            if (done()) {
                return true;
            }
        }
        return false;
    }

    PosixTransport transport;
    PosixNotifications notifications{transport};
    FakeClock clock;
    FakeUi ui;
    FakeSettings settings;
    FakeHost host;
    kv::EventLists events;
    FakeStrings strings;
    std::unique_ptr<kv::net::ClientSession> session;
};

class SessionKvserverTest : public ::testing::Test {
protected:
    // Each test starts from a fresh database in a temporary folder. It has two users created
    // through the server's "user add" command, and then a started server. The test is skipped when
    // the kvserver cannot serve here.
    void SetUp() override {
        kv::RegisterMacroClasses();
        std::string why;
        if (!kv::system_test::KvserverCanServe(why)) {
            GTEST_SKIP() << why;
        }
        for (const auto& [user, password] : {std::pair{"alice", "pw-alice"}, std::pair{"bob", "pw-bob"}}) {
            // The password goes to the command's standard input, ended by a newline.
            const auto added = RunKvserver({"--db", folder.File("macros.db"), "user", "add", user},
                                           password + std::string("\n"));
            ASSERT_EQ(added.exitStatus, 0) << added.output;
        }
        server = std::make_unique<ServerProcess>(folder.File("macros.db"), std::vector<std::string>{},
                                                 folder.File("server.log"));
        std::string error;
        ASSERT_TRUE(server->Start(error)) << error;
    }

    TempFolder folder;
    std::unique_ptr<ServerProcess> server;
};

TEST_F(SessionKvserverTest, TwoUsersShareTheCommonStorage) {
    RealClient alice(server->Port(), "alice", "pw-alice");
    RealClient bob(server->Port(), "bob", "pw-bob");
    ASSERT_TRUE(alice.session->Connect()) << ::testing::PrintToString(alice.ui.calls);
    ASSERT_TRUE(bob.session->Connect()) << ::testing::PrintToString(bob.ui.calls);

    // Alice adds a folder with a text macro to the common storage.
    kv::CRootMacro& common = *alice.session->CommonRoot();
    {
        ServerChange change(*alice.session);
        // The common root is locked because adding a child changes it.
        ASSERT_EQ(change.Lock({&common}), ChangeLock::Locked);
        auto folder = std::make_unique<kv::CMenuMacro>();
        folder->guid = kv::NewMacroGuid();
        folder->name = "Team";
        auto text = std::make_unique<kv::CPasteMacro>();
        text->guid = kv::NewMacroGuid();
        text->name = "Signature";
        text->text = "Regards";
        folder->AddChild(std::move(text));
        // The new folder and its text macro are marked as modified before they join the tree, so
        // committing the root's node also stores them.
        kv::net::MarkSubtreeModified(*folder);
        common.AddChild(std::move(folder));
        ASSERT_TRUE(alice.session->IsConnected());
        ASSERT_TRUE(change.Commit({ChangeStep::StoreNode(common)}))
            << ::testing::PrintToString(alice.ui.calls);
    }
    // The GUIDs are read back from Alice's tree after the commit. The new folder is child 0
    // because the database starts empty.
    const kv::MacroGuid teamId = common.children.at(0)->guid;
    const kv::MacroGuid signatureId =
        kv::DynamicDowncast<kv::CMenuMacro>(common.children[0].get())->children[0]->guid;

    // Bob's session hears of it and fetches the new folder.
    ASSERT_TRUE(bob.Await([&] { return bob.session->FindMacro(signatureId) != nullptr; }));
    EXPECT_EQ(bob.session->FindMacro(teamId)->name, "Team");

    // Bob holds the folder's lock: Alice is asked and cancels; nothing changes.
    ASSERT_EQ(bob.session->LockForChange(*bob.session->FindMacro(teamId)), kv::net::LockResult::Locked);
    {
        ServerChange change(*alice.session);
        // Alice's UI has no retry answers queued, so AskRetry answers "no" and the lock attempt
        // ends as Cancelled.
        EXPECT_EQ(change.Lock({alice.session->FindMacro(teamId)}), ChangeLock::Cancelled);
    }
    EXPECT_EQ(alice.ui.calls, std::vector<std::string>{"AskRetry"});
    bob.session->Unlock(teamId);
    // Bob gives up the lock and closes his request connection before Alice's next changes.
    bob.session->CloseRequestConnection();

    // Alice renames the text macro; Bob's copy follows.
    {
        ServerChange change(*alice.session);
        kv::CMacro& signature = *alice.session->FindMacro(signatureId);
        ASSERT_EQ(change.Lock({&signature}), ChangeLock::Locked);
        signature.name = "Sign-off";
        ASSERT_TRUE(change.Commit({ChangeStep::StoreNode(signature)}));
    }
    EXPECT_TRUE(bob.Await([&] {
        kv::CMacro* macro = bob.session->FindMacro(signatureId);
        return macro != nullptr && macro->name == "Sign-off";
    }));

    // Alice deletes it; Bob's folder loses it.
    {
        ServerChange change(*alice.session);
        auto& team = *kv::DynamicDowncast<kv::CMenuMacro>(alice.session->FindMacro(teamId));
        ASSERT_EQ(change.Lock({&team}), ChangeLock::Locked);
        // The removed child is kept alive until the end of the block, so it outlives the commit.
        std::unique_ptr<kv::CMacro> removed = team.RemoveChild(team.children.at(0).get());
        // The commit deletes the text macro by its GUID and stores the folder without it.
        ASSERT_TRUE(change.Commit({ChangeStep::DeleteMacro(signatureId), ChangeStep::StoreNode(team)}));
    }
    EXPECT_TRUE(bob.Await([&] { return bob.session->FindMacro(signatureId) == nullptr; }));
    // The notifications were handled without asking Bob anything.
    EXPECT_TRUE(bob.ui.calls.empty()) << ::testing::PrintToString(bob.ui.calls);
}

TEST_F(SessionKvserverTest, StorageDataSurvivesANewLogin) {
    RealClient alice(server->Port(), "alice", "pw-alice");
    ASSERT_TRUE(alice.session->Connect());
    // The options are set locally before the upload. After reconnecting they are checked against
    // the values uploaded here.
    alice.settings.options = {0x00020041, 0, 0, 7, 1, 0, 1, 1, 0, 1, 0};
    alice.events.Add(kv::EventStorage::Personal, kv::CTimerEvent(kv::NewMacroGuid()));
    ASSERT_TRUE(alice.session->UploadStorageData(kv::EventStorage::Personal, true, true))
        << ::testing::PrintToString(alice.ui.calls);
    alice.session->Disconnect();
    // Clearing the options after disconnecting means any values seen after the next login must
    // have come from the server.
    alice.settings.options = {};

    ASSERT_TRUE(alice.session->Connect());
    EXPECT_EQ(alice.settings.options[0], 0x00020041u);
    EXPECT_EQ(alice.settings.options[3], 7u);
    // The one timer event uploaded for personal storage comes back with the login.
    EXPECT_EQ(alice.events.List(kv::EventStorage::Personal).size(), 1u);
}

TEST_F(SessionKvserverTest, WrongPasswordAsksAndCancelLeavesDisconnected) {
    RealClient bob(server->Port(), "bob", "not-it");
    // The wrong digest makes Connect ask for a login once, and the empty password queue answers
    // Cancel, so the connect fails.
    EXPECT_FALSE(bob.session->Connect());
    EXPECT_EQ(bob.ui.calls, std::vector<std::string>{"AskLogin"});
    bob.ui.passwords = {"pw-bob"};
    bob.ui.calls.clear();
    // With the digest cleared, the second Connect again asks once and logs in with the typed
    // password.
    bob.settings.digest = {};
    EXPECT_TRUE(bob.session->Connect());
    EXPECT_EQ(bob.ui.calls, std::vector<std::string>{"AskLogin"});
}

} // namespace
} // namespace kvtest
