// `kvserver serve` as built, over a real SQLite database: it prints its port, serves logins and
// changes with notifications, and on SIGTERM tells every session to go and exits 0.

#include "wire_test_client.h"

#include "../store/store_fixture.h"
#include "netclient/wire/datagram.h"
#include "netclient/wire/macro_node.h"
#include "netclient/wire/password_digest.h"
#include "netclient/wire/status_text.h"

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef KV_SERVER_BINARY

extern char** environ;

namespace kv::server::test {
namespace {

using wire::CommandCode;
using wire::StatusCode;

constexpr uint16_t kOk = wire::CodeOf(StatusCode::Ok);

// The server program with its stderr on a pipe; killed at the end if it is still running.
class ServerProcess {
public:
    explicit ServerProcess(const std::string& db) {
        int ends[2];
        if (::pipe(ends) != 0) {
            throw std::runtime_error("pipe");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, ends[0]);
        std::vector<std::string> words = {KV_SERVER_BINARY, "--db", db,       "serve",
                                          "--port",         "0",    "--bind", "127.0.0.1"};
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        stderr_ = ends[0];
        if (spawned != 0) {
            pid_ = -1;
            throw std::runtime_error("cannot start kvserver");
        }
    }
    ~ServerProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(stderr_);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Reads stderr until a line contains `text`; the line, or nothing when the wait ran out.
    std::optional<std::string> WaitForLine(const std::string& text) {
        const auto until = std::chrono::steady_clock::now() + kReplyWait;
        for (;;) {
            for (size_t end; (end = output_.find('\n')) != std::string::npos;) {
                std::string line = output_.substr(0, end);
                output_.erase(0, end + 1);
                if (line.find(text) != std::string::npos) {
                    return line;
                }
            }
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd polled{stderr_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&polled, 1, static_cast<int>(left.count())) <= 0) {
                return std::nullopt;
            }
            char buffer[4096];
            const ssize_t got = ::read(stderr_, buffer, sizeof buffer);
            if (got <= 0) {
                return std::nullopt;
            }
            output_.append(buffer, static_cast<size_t>(got));
        }
    }

    void Signal(int signal) { ::kill(pid_, signal); }

    // The exit status, or -1 when the process has not ended within the wait.
    int WaitForExit() {
        const auto until = std::chrono::steady_clock::now() + kReplyWait;
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            WaitForLine("\x01never\x01"); // reads stderr meanwhile; returns when the pipe closes
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int stderr_ = -1;
    std::string output_;
};

uint16_t Request(TestSession& session, CommandCode code, const MacroGuid& id) {
    session.connection.SendGuidCommand(code, id, session.number);
    return session.connection.ExpectStatus();
}

uint16_t Store(TestSession& session, const MacroGuid& id, const MacroNode& node) {
    session.connection.Send(CommandCode::StoreMacro,
                            wire::EncodeMacroBody(id, wire::MacroNode{node.kind, node.children, node.record}),
                            session.number);
    return session.connection.ExpectStatus();
}

TEST(ServeBinary, ServesTheSqliteStoreAndStopsOnSigterm) {
    testing::TempFolder folder;
    const std::string db = folder.File("macros.db");
    {
        std::unique_ptr<SqliteMacroStore> store = SqliteMacroStore::Open(db);
        ASSERT_TRUE(store->AddUser("alice", wire::PasswordDigest("a"), true).Ok());
        ASSERT_TRUE(store->AddUser("bob", wire::PasswordDigest("b"), true).Ok());
    }
    ServerProcess server(db);
    const std::optional<std::string> listening = server.WaitForLine("listening on ");
    ASSERT_TRUE(listening.has_value());
    const auto port =
        static_cast<uint16_t>(std::stoi(listening->substr(listening->find("listening on ") + 13)));

    TestSession alice = LogIn(port, "alice", "a");
    TestSession bob = LogIn(port, "bob", "b");

    // A new macro in the common storage: stored first, then listed by the locked root.
    const MacroGuid leaf = NewMacroGuid();
    ASSERT_EQ(Request(alice, CommandCode::LockMacro, kCommonRoot), kOk);
    ASSERT_EQ(Store(alice, leaf, testing::Leaf(leaf)), kOk);
    ASSERT_EQ(Store(alice, kCommonRoot, testing::Root({leaf})), kOk);
    ASSERT_EQ(Request(alice, CommandCode::UnlockMacro, kCommonRoot), kOk);
    // Bob hears of the root's change (the new macro itself may come first, as a change of its own).
    bool rootChanged = false;
    for (int i = 0; i < 3 && !rootChanged; ++i) {
        const std::optional<std::vector<uint8_t>> datagram = bob.udp->Receive();
        ASSERT_TRUE(datagram.has_value());
        const wire::ServerNotice notice = wire::ReadServerNotice(*datagram);
        rootChanged = notice.kind == wire::NoticeKind::MacroChanged && notice.guid == kCommonRoot;
    }
    EXPECT_TRUE(rootChanged);
    bob.connection.SendGuidCommand(CommandCode::GetMacro, kCommonRoot, bob.number);
    const std::optional<wire::MacroBody> root = wire::DecodeMacroBody(bob.connection.Expect().body);
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(root->node.children, std::vector<MacroGuid>{leaf});
    EXPECT_EQ(Request(bob, CommandCode::GetMacro, alice.personalRoot),
              wire::CodeOf(StatusCode::AccessDenied));
    EXPECT_EQ(Request(alice, CommandCode::DeleteMacro, kCommonRoot),
              wire::CodeOf(StatusCode::DeleteBreaksTree));

    server.Signal(SIGTERM);
    for (TestSession* session : {&alice, &bob}) {
        std::optional<std::vector<uint8_t>> datagram;
        wire::ServerNotice notice;
        // Skip notifications still on their way; the last datagram is the disconnection.
        do {
            datagram = session->udp->Receive();
            ASSERT_TRUE(datagram.has_value());
            notice = wire::ReadServerNotice(*datagram);
        } while (notice.kind == wire::NoticeKind::MacroChanged);
        EXPECT_EQ(notice.kind, wire::NoticeKind::Disconnect);
        EXPECT_EQ(wire::CheckDatagram(*datagram).body.size(), 1u);
    }
    EXPECT_EQ(server.WaitForExit(), 0);
}

} // namespace
} // namespace kv::server::test

#endif
