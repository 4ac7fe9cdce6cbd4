#pragma once
// A kvserver on a fresh database in a temporary folder, with test users, and logged-in probe clients
// on loopback. Helpers throw on an unexpected answer; GoogleTest reports that as the test's failure.

#include "server_process.h"
#include "tools/kvprobe/datagram_inbox.h"
#include "tools/kvprobe/probe_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kv::system_test {

struct TestUser {
    std::string name;
    std::string password;
    bool mayChangePassword = true;
};

// alice, bob and dave may change their passwords, carol may not.
const std::vector<TestUser>& DefaultUsers();
const TestUser& User(const std::string& name);

// Generous: only a test that has already failed waits this long.
inline constexpr std::chrono::milliseconds kReplyWait{10'000};

// A logged-in client with its notification socket.
struct Session {
    std::unique_ptr<probe::DatagramInbox> inbox;
    std::unique_ptr<probe::ProbeClient> client;

    // A KeepAlive datagram from the notification socket, as the client sends it.
    bool KeepAlive() { return inbox->SendTo(client->Options().server, client->KeepAlivePacket()); }
    probe::ProbeClient& operator*() { return *client; }
    probe::ProbeClient* operator->() { return client.get(); }
};

class SystemServer {
public:
    // The database is created and the users added at once; Start runs `serve` with `flags`.
    explicit SystemServer(std::vector<std::string> flags,
                          const std::vector<TestUser>& users = DefaultUsers());
    ~SystemServer();

    void Start(); // throws when the server does not come up
    ServerProcess& Process() { return *process_; }
    uint16_t Port() const { return process_->Port(); }
    const std::string& DatabasePath() const noexcept { return databasePath_; }
    const TempFolder& Folder() const noexcept { return folder_; }

    probe::ClientOptions Options(const std::string& from = {}) const;
    // A client that has not connected yet.
    std::unique_ptr<probe::ProbeClient> NewClient(const std::string& from = {}) const;
    // A client logged in as `user` (with the test user's password unless `password` is given), from
    // `from`, announcing the UDP port of its own inbox.
    Session LogIn(const std::string& user, const std::string& from = "127.0.0.1",
                  const std::string& password = {}) const;

private:
    TempFolder folder_;
    std::string databasePath_;
    std::vector<std::string> flags_;
    std::unique_ptr<ServerProcess> process_;
};

// Skips the test while the kvserver binary cannot serve yet.
#define KV_REQUIRE_SERVE()                                                                                   \
    do {                                                                                                     \
        std::string whyNot;                                                                                  \
        if (!::kv::system_test::ServeAvailable(whyNot)) {                                                    \
            GTEST_SKIP() << whyNot;                                                                          \
        }                                                                                                    \
    } while (false)

bool ServeAvailable(std::string& why);

// Fails the test (by throwing) unless the reply is a Status with this code.
void ExpectStatus(const probe::Reply& reply, uint16_t code, const std::string& what);

// A fresh identifier for a new macro.
MacroGuid NewId();

} // namespace kv::system_test
