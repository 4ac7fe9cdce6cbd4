// Sessions on a real server over loopback: challenge, greeting and attach, login and its refusals,
// logout, password changes, and the status codes of each.

#include "running_server.h"
#include "wire_test_client.h"

#include "netclient/wire/change_password.h"
#include "netclient/wire/packet_builder.h"
#include "netclient/wire/password_digest.h"
#include "netclient/wire/status_text.h"

#include <gtest/gtest.h>

namespace kv::server::test {
namespace {

using wire::CommandCode;
using wire::ServerCode;
using wire::StatusCode;

// The two overloads let an expectation compare the raw uint16_t from a reply with either a status
// code or a server code without writing wire::CodeOf each time.
constexpr uint16_t Code(StatusCode code) {
    return wire::CodeOf(code);
}
constexpr uint16_t Code(ServerCode code) {
    return wire::CodeOf(code);
}

class SessionRulesTest : public ::testing::Test {
protected:
    // Each test gets its own fake store with two users. aliceRoot_ keeps the personal root
    // returned for the first user so the login reply can be checked against it. The second user is
    // added with false as a third argument, and the ChangePassword test expects that user's
    // password change to be refused.
    SessionRulesTest() {
        aliceRoot_ = store_.AddUser("alice", "secret");
        store_.AddUser("fixed", "pw", false);
    }
    // The server is started per test, not in the constructor, so a test can first change options
    // such as the per-user session limit or the failure delay.
    void StartServer(const ServeOptions& options = TestServeOptions()) {
        server_ = std::make_unique<RunningServer>(store_, options);
    }

    FakeMacroStore store_;
    MacroGuid aliceRoot_;
    std::unique_ptr<RunningServer> server_;
};

// Two connections from an address with no live session each get a Challenge with a 16-byte body
// and a nonzero session number, and both the number and the challenge bytes differ between them.
TEST_F(SessionRulesTest, NewAddressGetsFreshChallengesAndLoginGivesThePersonalRoot) {
    StartServer();
    TestConnection first(server_->Port());
    TestConnection second(server_->Port());
    const wire::Packet a = first.Expect();
    const wire::Packet b = second.Expect();
    ASSERT_EQ(a.header.code, Code(ServerCode::Challenge));
    ASSERT_EQ(b.header.code, Code(ServerCode::Challenge));
    EXPECT_EQ(a.body.size(), 16u);
    EXPECT_NE(a.header.sessionNumber, 0);
    EXPECT_NE(a.header.sessionNumber, b.header.sessionNumber);
    EXPECT_NE(a.body, b.body);

    // The UDP port goes into the login body as the place for notices. The LoginAccepted reply
    // keeps the challenge's session number and carries the user's personal root.
    TestUdpSocket udp;
    const auto challenge = *wire::ParseChallengeBody(a.body);
    first.Send(CommandCode::Login, LoginBody("alice", "secret", challenge, udp.Port()),
               a.header.sessionNumber);
    const wire::Packet accepted = first.Expect();
    EXPECT_EQ(accepted.header.code, Code(ServerCode::LoginAccepted));
    EXPECT_EQ(accepted.header.sessionNumber, a.header.sessionNumber);
    EXPECT_EQ(wire::ParseGuidBody(accepted.body), aliceRoot_);
}

// Once the loopback address has a live session, a new connection gets a Greeting numbered 0
// instead of a challenge. AttachSession with a wrong number is refused with LogInFirst, while with
// the live number it is greeted under that number and the session serves GetMacro on this
// connection.
TEST_F(SessionRulesTest, KnownAddressGetsGreetingZeroAndAttachesOnlyToALiveSession) {
    StartServer();
    TestSession alice = LogIn(server_->Port(), "alice", "secret");

    TestConnection next(server_->Port());
    const wire::Packet greeting = next.Expect();
    EXPECT_EQ(greeting.header.code, Code(ServerCode::Greeting));
    EXPECT_EQ(greeting.header.sessionNumber, 0) << "a live number is never handed out";

    // Only one session exists here, so the live number plus one names no session.
    const uint16_t wrong = static_cast<uint16_t>(alice.number + 1);
    next.Send(CommandCode::AttachSession, {}, wrong);
    EXPECT_EQ(next.ExpectStatus(), Code(StatusCode::LogInFirst));

    next.Send(CommandCode::AttachSession, {}, alice.number);
    const wire::Packet attached = next.Expect();
    EXPECT_EQ(attached.header.code, Code(ServerCode::Greeting));
    EXPECT_EQ(attached.header.sessionNumber, alice.number);
    next.SendGuidCommand(CommandCode::GetMacro, alice.personalRoot, alice.number);
    EXPECT_EQ(next.Expect().header.code, Code(ServerCode::MacroData));

    // Number 0 asks for a new session on the same connection.
    next.Send(CommandCode::AttachSession);
    const wire::Packet challenge = next.Expect();
    EXPECT_EQ(challenge.header.code, Code(ServerCode::Challenge));
    EXPECT_NE(challenge.header.sessionNumber, alice.number);
    // The old number no longer works here after asking for a new session, although the session
    // itself is still live on its first connection.
    next.SendGuidCommand(CommandCode::GetMacro, alice.personalRoot, alice.number);
    EXPECT_EQ(next.ExpectStatus(), Code(StatusCode::LogInFirst)) << "the connection left the session";
}

TEST_F(SessionRulesTest, LoginRefusals) {
    StartServer();
    struct Case {
        const char* what;
        std::string user;
        std::string password;
        uint16_t status;
    };
    // All three refusals carry the same AuthenticationFailed status, so the reply does not tell an
    // unknown name from a wrong password, and user names are compared with case.
    const Case cases[] = {
        {"wrong password", "alice", "guess", Code(StatusCode::AuthenticationFailed)},
        {"unknown user", "mallory", "secret", Code(StatusCode::AuthenticationFailed)},
        {"name differing in case", "Alice", "secret", Code(StatusCode::AuthenticationFailed)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestConnection connection(server_->Port());
        uint16_t number = 0;
        const wire::Challenge challenge = ExpectChallenge(connection, number);
        // UDP port 0 is sent wherever a test does not listen for notices.
        connection.Send(CommandCode::Login, LoginBody(c.user, c.password, challenge, 0), number);
        EXPECT_EQ(connection.ExpectStatus(), c.status);
        // The challenge served its one login: the right password now fails without a new one.
        connection.Send(CommandCode::Login, LoginBody("alice", "secret", challenge, 0), number);
        EXPECT_EQ(connection.ExpectStatus(), Code(StatusCode::AuthenticationNotOnLogin));
    }
}

TEST_F(SessionRulesTest, LoginOnALoggedInSessionAndBadLoginBodies) {
    StartServer();
    TestSession alice = LogIn(server_->Port(), "alice", "secret");
    // A session that is already logged in refuses a second Login with AuthenticationNotOnLogin,
    // even when the password is right and the challenge is its own.
    alice.connection.Send(CommandCode::Login, LoginBody("alice", "secret", alice.challenge, 0), alice.number);
    EXPECT_EQ(alice.connection.ExpectStatus(), Code(StatusCode::AuthenticationNotOnLogin));

    const std::vector<std::vector<uint8_t>> badBodies = {
        {},                        // nothing
        {'a', 'l', 'i', 'c', 'e'}, // no NUL
        {'a', 0, 1, 2, 3},         // response and port cut short
    };
    // Each malformed body follows a real challenge on a fresh connection, so only the body differs
    // from a valid login, and the reply is InvalidPacket rather than a login status.
    for (const std::vector<uint8_t>& body : badBodies) {
        TestConnection connection(server_->Port());
        uint16_t number = 0;
        ExpectChallenge(connection, number);
        connection.Send(CommandCode::Login, body, number);
        EXPECT_EQ(connection.ExpectStatus(), Code(StatusCode::InvalidPacket));
    }
}

TEST_F(SessionRulesTest, RequestsBeforeLoginAndUnknownCommands) {
    StartServer();
    TestConnection connection(server_->Port());
    connection.Expect();
    // Before login, every command that needs a session is answered LogInFirst. Each is sent with
    // the same 32 zero bytes as its body.
    const CommandCode needLogin[] = {CommandCode::Logout,        CommandCode::GetMacro,
                                     CommandCode::LockMacro,     CommandCode::UnlockMacro,
                                     CommandCode::StoreMacro,    CommandCode::DeleteMacro,
                                     CommandCode::ChangePassword};
    for (const CommandCode code : needLogin) {
        SCOPED_TRACE(wire::CodeOf(code));
        connection.Send(code, std::vector<uint8_t>(32, 0));
        EXPECT_EQ(connection.ExpectStatus(), Code(StatusCode::LogInFirst));
    }
    // Unknown codes, and KeepAlive (a datagram) over TCP, whether logged in or not.
    TestSession alice = LogIn(server_->Port(), "alice", "secret");
    // The same codes go both to the connection without a session and to the logged-in one, and
    // both must answer NotSupported. The session must still serve GetMacro afterwards, so an
    // unknown code does not end it.
    for (const uint16_t code :
         {uint16_t{0}, uint16_t{8}, uint16_t{9}, uint16_t{12}, uint16_t{100}, uint16_t{0xFFFF}}) {
        SCOPED_TRACE(code);
        connection.Send(code);
        EXPECT_EQ(connection.ExpectStatus(), Code(StatusCode::NotSupported));
        alice.connection.Send(code, {}, alice.number);
        EXPECT_EQ(alice.connection.ExpectStatus(), Code(StatusCode::NotSupported));
    }
    alice.connection.SendGuidCommand(CommandCode::GetMacro, alice.personalRoot, alice.number);
    EXPECT_EQ(alice.connection.Expect().header.code, Code(ServerCode::MacroData)) << "still served";
}

// With a limit of two sessions per user, the third login of that user is refused with
// TooManyLogins. Another user still logs in, and a logout frees a slot so the first user can log
// in again.
TEST_F(SessionRulesTest, TooManySessionsOfOneUser) {
    ServeOptions options = TestServeOptions();
    options.engine.maxSessionsPerUser = 2;
    StartServer(options);
    TestSession first = LogIn(server_->Port(), "alice", "secret");
    TestSession second = LogIn(server_->Port(), "alice", "secret");
    EXPECT_NE(first.number, second.number);

    TestConnection third(server_->Port());
    uint16_t number = 0;
    const wire::Challenge challenge = ExpectChallenge(third, number);
    third.Send(CommandCode::Login, LoginBody("alice", "secret", challenge, 0), number);
    EXPECT_EQ(third.ExpectStatus(), Code(StatusCode::TooManyLogins));
    // The returned session is destroyed at once, closing its connection. Only the acceptance of
    // the login is checked.
    EXPECT_NO_THROW(LogIn(server_->Port(), "fixed", "pw")) << "other users are not counted";

    first.connection.Send(CommandCode::Logout, {}, first.number);
    EXPECT_EQ(first.connection.ExpectStatus(), Code(StatusCode::Ok));
    EXPECT_NO_THROW(LogIn(server_->Port(), "alice", "secret"));
}

TEST_F(SessionRulesTest, LogoutEndsTheSessionForEveryConnection) {
    StartServer();
    TestSession alice = LogIn(server_->Port(), "alice", "secret");
    TestConnection other(server_->Port());
    other.Expect();
    other.Send(CommandCode::AttachSession, {}, alice.number);
    ASSERT_EQ(other.Expect().header.code, Code(ServerCode::Greeting));

    // The logout goes out on the session's first connection, yet the attached second connection
    // loses the session as well.
    alice.connection.Send(CommandCode::Logout, {}, alice.number);
    EXPECT_EQ(alice.connection.ExpectStatus(), Code(StatusCode::Ok));
    alice.connection.SendGuidCommand(CommandCode::GetMacro, alice.personalRoot, alice.number);
    EXPECT_EQ(alice.connection.ExpectStatus(), Code(StatusCode::LogInFirst));
    other.SendGuidCommand(CommandCode::GetMacro, alice.personalRoot, alice.number);
    EXPECT_EQ(other.ExpectStatus(), Code(StatusCode::LogInFirst));

    // The address has no live session now: a new connection gets a challenge at once.
    TestConnection fresh(server_->Port());
    EXPECT_EQ(fresh.Expect().header.code, Code(ServerCode::Challenge));
}

// With failureDelay at 300 ms, the refusal arrives no sooner than that after the wrong login was
// sent. Timing starts just before Send, so the measured span also includes the round trip.
TEST_F(SessionRulesTest, FailedAuthenticationIsAnsweredLateWithoutHoldingUpOthers) {
    ServeOptions options = TestServeOptions();
    options.engine.failureDelay = std::chrono::milliseconds(300);
    StartServer(options);
    TestConnection connection(server_->Port());
    uint16_t number = 0;
    const wire::Challenge challenge = ExpectChallenge(connection, number);
    const auto sent = std::chrono::steady_clock::now();
    connection.Send(CommandCode::Login, LoginBody("alice", "wrong", challenge, 0), number);
    EXPECT_EQ(connection.ExpectStatus(), Code(StatusCode::AuthenticationFailed));
    EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(300));
}

// With a five-minute delay the refusal stays held while another client's login and GetMacro are
// served in full, so the held reply does not stall the server's loop.
TEST_F(SessionRulesTest, HeldFailureDoesNotBlockTheLoop) {
    ServeOptions options = TestServeOptions();
    options.engine.failureDelay = std::chrono::minutes(5);
    StartServer(options);
    TestConnection slow(server_->Port());
    uint16_t number = 0;
    const wire::Challenge challenge = ExpectChallenge(slow, number);
    slow.Send(CommandCode::Login, LoginBody("alice", "wrong", challenge, 0), number);
    // While that reply waits, another client logs in and is served.
    TestSession alice = LogIn(server_->Port(), "alice", "secret");
    alice.connection.SendGuidCommand(CommandCode::GetMacro, alice.personalRoot, alice.number);
    EXPECT_EQ(alice.connection.Expect().header.code, Code(ServerCode::MacroData));
    EXPECT_FALSE(slow.Receive(std::chrono::milliseconds(0)).has_value());
}

// A change body is built from the old digest, the new digest and the session's own challenge.
// Replies are checked in turn: a wrong old digest gets AuthenticationFailed, a body one byte short
// of what was built gets InvalidPacket, and the intact body gets Ok.
TEST_F(SessionRulesTest, ChangePassword) {
    StartServer();
    TestSession alice = LogIn(server_->Port(), "alice", "secret");
    const auto oldDigest = wire::PasswordDigest("secret");
    const auto newDigest = wire::PasswordDigest("better");

    // A body made with another challenge or a wrong old digest does not open; a short body is invalid.
    const auto wrongOld =
        wire::BuildChangePasswordBody(wire::PasswordDigest("nope"), newDigest, alice.challenge);
    alice.connection.Send(CommandCode::ChangePassword, wrongOld, alice.number);
    EXPECT_EQ(alice.connection.ExpectStatus(), Code(StatusCode::AuthenticationFailed));
    const auto body = wire::BuildChangePasswordBody(oldDigest, newDigest, alice.challenge);
    alice.connection.Send(CommandCode::ChangePassword, std::span(body).first(31), alice.number);
    EXPECT_EQ(alice.connection.ExpectStatus(), Code(StatusCode::InvalidPacket));

    alice.connection.Send(CommandCode::ChangePassword, body, alice.number);
    EXPECT_EQ(alice.connection.ExpectStatus(), Code(StatusCode::Ok));
    // After the change, a login with the old password throws because the reply is not
    // LoginAccepted, and the new password works at once for new sessions.
    EXPECT_THROW(LogIn(server_->Port(), "alice", "secret"), std::runtime_error);
    EXPECT_NO_THROW(LogIn(server_->Port(), "alice", "better"));

    TestSession fixed = LogIn(server_->Port(), "fixed", "pw");
    const auto refused =
        wire::BuildChangePasswordBody(wire::PasswordDigest("pw"), newDigest, fixed.challenge);
    fixed.connection.Send(CommandCode::ChangePassword, refused, fixed.number);
    EXPECT_EQ(fixed.connection.ExpectStatus(), Code(StatusCode::PasswordChangeNotAllowed));
    // The server is stopped and its thread joined before the fake store is read, so the loop is no
    // longer using store_ when DigestOf reads the unchanged digest.
    server_->Stop();
    EXPECT_EQ(store_.DigestOf("fixed"), wire::PasswordDigest("pw"));
}

} // namespace
} // namespace kv::server::test
