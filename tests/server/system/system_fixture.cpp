/*
 * Sets up a kvserver for the system tests. SystemServer creates the database in its own temporary
 * folder and adds each user by running `kvserver user add`, with the password on standard input.
 * Start then launches `serve` and throws if the server does not come up. LogIn opens a UDP socket
 * on the client's local address and wraps it in an inbox. It then logs a probe client in from that
 * same address and announces the inbox's port. ServeAvailable probes the binary once per test run.
 */
#include "system_fixture.h"

#include "tools/kvprobe/probe_network_posix.h"

#include <stdexcept>

namespace kv::system_test {

const std::vector<TestUser>& DefaultUsers() {
    // carol's false flag becomes --no-password-change when SystemServer adds her.
    static const std::vector<TestUser> users{
        {"alice", "Alice-Plain-Secret-4711", true},
        {"bob", "Bob-Plain-Secret-0815", true},
        {"carol", "Carol-Plain-Secret-1234", false},
        {"dave", "Dave-Plain-Secret-9876", true},
    };
    return users;
}

const TestUser& User(const std::string& name) {
    for (const TestUser& user : DefaultUsers()) {
        if (user.name == name) {
            return user;
        }
    }
    // An unknown name throws, so a mistyped user fails the test.
    throw std::invalid_argument("no test user " + name);
}

bool ServeAvailable(std::string& why) {
    static std::string reason;
    // `reason` is initialised first, so KvserverCanServe can write into it. The probe runs once,
    // and later calls copy the cached reason.
    static const bool available = KvserverCanServe(reason);
    why = reason;
    return available;
}

SystemServer::SystemServer(std::vector<std::string> flags, const std::vector<TestUser>& users)
    : databasePath_(folder_.File("macros.db")), flags_(std::move(flags)) {
    for (const TestUser& user : users) {
        std::vector<std::string> args{"--db", databasePath_, "user", "add", user.name};
        if (!user.mayChangePassword) {
            args.push_back("--no-password-change");
        }
        // The password is followed by a newline, as if typed at a prompt.
        const CommandResult added = RunKvserver(args, user.password + "\n");
        if (added.exitStatus != 0) {
            throw std::runtime_error("kvserver user add " + user.name + " failed: " + added.output);
        }
    }
}

SystemServer::~SystemServer() = default;

void SystemServer::Start() {
    // Replacing `process_` destroys any earlier ServerProcess, which kills it if it is still
    // running. server.log is reused, and Start searches only the newly appended text.
    process_ = std::make_unique<ServerProcess>(databasePath_, flags_, folder_.File("server.log"));
    std::string error;
    if (!process_->Start(error)) {
        throw std::runtime_error(error);
    }
}

probe::ClientOptions SystemServer::Options(const std::string& from) const {
    probe::ClientOptions options;
    // Port() dereferences `process_`, so Options, NewClient and LogIn need Start to have been
    // called first.
    options.server = probe::Endpoint{"127.0.0.1", Port()};
    options.localAddress = from;
    options.wait = kReplyWait;
    return options;
}

std::unique_ptr<probe::ProbeClient> SystemServer::NewClient(const std::string& from) const {
    return std::make_unique<probe::ProbeClient>(probe::PosixNetwork(), Options(from));
}

Session SystemServer::LogIn(const std::string& user, const std::string& from,
                            const std::string& password) const {
    std::string error;
    std::unique_ptr<probe::IDatagramSocket> socket = probe::PosixNetwork().OpenDatagramSocket(from, error);
    if (!socket) {
        throw std::runtime_error("UDP socket on " + from + ": " + error);
    }
    Session session{std::make_unique<probe::DatagramInbox>(std::move(socket)), NewClient(from)};
    probe::Reply reply;
    // An empty password means the test user's own password. User throws for names outside the
    // default list, so such a user needs an explicit password.
    if (!session.client->Login(user, password.empty() ? User(user).password : password, session.inbox->Port(),
                               reply)) {
        throw std::runtime_error("login of " + user + " from " + from + ": " + reply.Describe());
    }
    return session;
}

void ExpectStatus(const probe::Reply& reply, uint16_t code, const std::string& what) {
    if (!reply.IsStatus(code)) {
        throw std::runtime_error(what + ": expected status " + std::to_string(code) + ", got " +
                                 reply.Describe());
    }
}

MacroGuid NewId() {
    return NewMacroGuid();
}

} // namespace kv::system_test
