// Every command and header fault against the running kvserver, as a table of what was sent, the reply
// expected and the reply that came. The table is printed at the end of the suite.

#include "system_fixture.h"

#include "netclient/wire/byte_order.h"
#include "netclient/wire/login_body.h"
#include "netclient/wire/packet_builder.h"
#include "netclient/wire/password_digest.h"
#include "tools/kvprobe/probe_macros.h"

#include <cstdio>
#include <functional>

namespace kv::system_test {
namespace {

using probe::ProbeClient;
using probe::Reply;
using wire::CommandCode;

// One table row: the command or fault sent, the expected outcome text and the actual one.
struct Row {
    std::string what;
    std::string expected;
    std::string got;
};

// A function-local static, so rows from every test of the suite gather in one list that
// TearDownTestSuite prints once.
std::vector<Row>& Table() {
    static std::vector<Row> rows;
    return rows;
}

// The reply as the table shows it: the status code alone, or the packet's name.
std::string Outcome(const Reply& reply) {
    // A status code wins over the packet name; with no packet, the receive error text is used, or,
    // when that is empty, the name of how receiving ended.
    if (const std::optional<uint16_t> code = reply.StatusCode()) {
        return "Status " + std::to_string(*code);
    }
    if (reply.HasPacket()) {
        return probe::CodeName(reply.packet.header.code);
    }
    return reply.error.empty() ? probe::EndName(reply.end) : reply.error;
}

// Adds a row and checks it.
void Check(const std::string& what, const std::string& expected, const std::string& got) {
    // The row is kept even when the check fails, so the printed table shows the mismatch too.
    Table().push_back(Row{what, expected, got});
    EXPECT_EQ(got, expected) << what;
}

void Check(const std::string& what, const std::string& expected, const Reply& reply) {
    Check(what, expected, Outcome(reply));
}

// Column widths start at 20 and 10 and widen to the longest entry; %-*s left-aligns each cell to
// that width, and a row whose two texts differ is marked MISMATCH.
void PrintTable() {
    size_t width = 20;
    size_t replyWidth = 10;
    for (const Row& row : Table()) {
        width = std::max(width, row.what.size());
        replyWidth = std::max({replyWidth, row.expected.size(), row.got.size()});
    }
    const int w = static_cast<int>(width);
    const int r = static_cast<int>(replyWidth);
    std::printf("\n| %-*s | %-*s | %-*s |\n", w, "command / fault", r, "expected", r, "got");
    std::printf("|-%s-|-%s-|-%s-|\n", std::string(width, '-').c_str(), std::string(replyWidth, '-').c_str(),
                std::string(replyWidth, '-').c_str());
    for (const Row& row : Table()) {
        std::printf("| %-*s | %-*s | %-*s |%s\n", w, row.what.c_str(), r, row.expected.c_str(), r,
                    row.got.c_str(), row.expected == row.got ? "" : " MISMATCH");
    }
    std::fflush(stdout);
}

class Conformance : public ::testing::Test {
public:
    // The server starts once for the whole suite; when ServeAvailable says it cannot run, server_
    // stays null and TearDownTestSuite prints no table.
    static void SetUpTestSuite() {
        std::string why;
        if (!ServeAvailable(why)) {
            return;
        }
        // At most 2 sessions per user; a short pause after a failed login keeps the table quick.
        server_ = new SystemServer({"--max-sessions-per-user", "2", "--failure-delay-seconds", "0.05"});
        server_->Start();
    }
    static void TearDownTestSuite() {
        if (server_ != nullptr) {
            PrintTable();
            delete server_;
            server_ = nullptr;
        }
    }
    void SetUp() override {
        KV_REQUIRE_SERVE();
        ASSERT_NE(server_, nullptr);
    }

    static SystemServer& Server() { return *server_; }

    // Adds "closed" or "open" to the reply: whether the connection still answers a request after it.
    // A closed one must end within the bound; an open one answers the next GetMacro.
    static std::string WithConnectionState(const Reply& reply, ProbeClient& client) {
        // Any packet at all, even an error status, counts as open. Otherwise the connection counts
        // as closed when receiving ended with Closed or it closes within kReplyWait; the third
        // text matches no expected value and so fails the row.
        const Reply next = client.GetMacro(MacroGuid{});
        if (next.HasPacket()) {
            return Outcome(reply) + ", open";
        }
        const bool closed =
            next.end == probe::ReceiveEnd::Closed || client.Connection()->WaitClosed(kReplyWait);
        return Outcome(reply) + (closed ? ", closed" : ", no answer but open");
    }

private:
    static SystemServer* server_;
};

SystemServer* Conformance::server_ = nullptr;

// Builds a command whose body is one identifier, stamped with the given session number.
std::vector<uint8_t> GuidCommand(CommandCode code, const MacroGuid& id, uint16_t session) {
    return wire::BuildGuidCommand(code, wire::PacketOrigin{session, 0, 0x10000}, id);
}

// Header faults on a fresh connection before login: a GetMacro of the common root, changed.
TEST_F(Conformance, HeaderFaultsAreAnsweredAndClosed) {
    struct Fault {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
        const char* expected;
    };
    // Each fault rewrites one header field of a valid GetMacro in place: the magic at byte 0, the
    // version at 2, the 32-bit total length at 4, the command code at 20 and the header length at
    // 22.
    const Fault faults[] = {
        {"bad magic 0x4B57", [](auto& p) { wire::StoreU16(&p[0], 0x4B57); }, "Status 400, closed"},
        {"version 0x0101", [](auto& p) { wire::StoreU16(&p[2], 0x0101); }, "Status 412, closed"},
        {"total length 0x100001", [](auto& p) { wire::StoreU32(&p[4], 0x100001); }, "Status 400, closed"},
        {"total length 23", [](auto& p) { wire::StoreU32(&p[4], 23); }, "Status 400, closed"},
        {"header length 23", [](auto& p) { wire::StoreU16(&p[22], 23); }, "Status 400, closed"},
        {"header length past the total", [](auto& p) { wire::StoreU16(&p[22], 41); }, "Status 400, closed"},
        {"unknown command code 99", [](auto& p) { wire::StoreU16(&p[20], 99); }, "Status 500, open"},
        {"KeepAlive over TCP", [](auto& p) { wire::StoreU16(&p[20], 8); }, "Status 500, open"},
        {"GetMacro before login", [](auto&) {}, "Status 409, open"},
    };
    for (const Fault& fault : faults) {
        // Every fault gets its own connection, so a closed one cannot spill into the next row.
        std::unique_ptr<ProbeClient> client = Server().NewClient();
        std::string error;
        ASSERT_TRUE(client->Open(error)) << error;
        std::vector<uint8_t> packet =
            GuidCommand(CommandCode::GetMacro, MacroGuid{}, client->SessionNumber());
        fault.change(packet);
        client->Connection()->SendRaw(packet);
        // Only one reply is read before the connection state is probed.
        const Reply reply = probe::ReplyOf(client->Connection()->Receive());
        Check(fault.what, fault.expected, WithConnectionState(reply, *client));
    }
}

TEST_F(Conformance, SessionRules) {
    const TestUser& alice = User("alice");
    {
        std::unique_ptr<ProbeClient> client = Server().NewClient();
        Reply reply;
        client->Login("alice", "not the password", 0, reply);
        Check("Login, wrong password", "Status 402", reply);
    }
    {
        std::unique_ptr<ProbeClient> client = Server().NewClient();
        Reply reply;
        // An unknown user gets the same 402 as a wrong password.
        client->Login("nobody", alice.password, 0, reply);
        Check("Login, unknown user", "Status 402", reply);
    }
    {
        std::unique_ptr<ProbeClient> client = Server().NewClient();
        std::string error;
        ASSERT_TRUE(client->Open(error)) << error;
        // Five name bytes with no terminating NUL are refused as malformed.
        const std::vector<uint8_t> noTerminator{'a', 'l', 'i', 'c', 'e'};
        Check("Login, name without NUL", "Status 400", client->Request(CommandCode::Login, noTerminator));
    }
    // This session stays open for the rest of the test; together with the login below it makes
    // alice's 2 sessions, the most the server allows.
    Session session = Server().LogIn("alice");
    {
        std::unique_ptr<ProbeClient> client = Server().NewClient();
        Reply reply;
        client->Login("alice", alice.password, 0, reply);
        Check("Login, right password", "LoginAccepted", reply);
        // A second Login on a connection already logged in is refused with 404, and after Logout
        // the same connection is back to the not-logged-in 409.
        Check("Login on a logged-in session", "Status 404",
              client->LoginWithDigest("alice", wire::PasswordDigest(alice.password), 0));
        Check("Logout", "Status 200", client->Request(CommandCode::Logout));
        Check("GetMacro after Logout (same connection)", "Status 409", client->GetMacro(MacroGuid{}));
    }
    {
        // dave may have 2 sessions.
        Session first = Server().LogIn("dave");
        Session second = Server().LogIn("dave");
        // The --max-sessions-per-user 2 flag is what makes this third login of dave get 403.
        std::unique_ptr<ProbeClient> third = Server().NewClient();
        Reply reply;
        third->Login("dave", User("dave").password, 0, reply);
        Check("Login, third session of a user (limit 2)", "Status 403", reply);
        Check("Logout of one of them", "Status 200", first->Logout());
        Reply again;
        // The refused client is closed before trying again once a slot is free.
        third->Close();
        third->Login("dave", User("dave").password, 0, again);
        Check("Login again after that Logout", "LoginAccepted", again);
        second->Logout();
        third->Logout();
    }
    {
        // A new connection of a logged-in client: Greeting, then AttachSession with its number.
        session->Close();
        std::string error;
        ASSERT_TRUE(session->OpenRaw(error)) << error;
        // The server greets the reopened raw connection before any request is sent.
        const Reply greeting = probe::ReplyOf(session->Connection()->Receive());
        Check("new connection after login", "Greeting", greeting);
        Check("AttachSession, wrong number", "Status 409",
              session->AttachSession(static_cast<uint16_t>(session->SessionNumber() ^ 0x5A5A)));
        const Reply attached = session->AttachSession(session->SessionNumber());
        Check("AttachSession, own number", "Greeting", attached);
        EXPECT_EQ(attached.packet.header.sessionNumber, session->SessionNumber());
        Check("GetMacro common root after attaching", "MacroData", session->GetMacro(MacroGuid{}));
    }
    {
        // Header length 28: the body starts 4 bytes later.
        std::vector<uint8_t> packet =
            GuidCommand(CommandCode::GetMacro, MacroGuid{}, session->SessionNumber());
        // Four filler bytes go right after the 24-byte header; the total and header lengths are
        // then rewritten to match, and the server must skip the filler to find the identifier.
        packet.insert(packet.begin() + 24, {0xEE, 0xEE, 0xEE, 0xEE});
        wire::StoreU32(&packet[4], static_cast<uint32_t>(packet.size()));
        wire::StoreU16(&packet[22], 28);
        session->Connection()->SendRaw(packet);
        const Reply reply = probe::ReplyOf(session->Connection()->Receive());
        const std::optional<wire::MacroBody> body = probe::MacroOf(reply);
        Check("GetMacro with header length 28", "MacroData of the common root",
              body && body->guid == MacroGuid{} ? "MacroData of the common root" : Outcome(reply));
    }
    session->Logout();
}

TEST_F(Conformance, PasswordChanges) {
    {
        Session carol = Server().LogIn("carol");
        // carol lacks the right to change her password and gets 411 even with the right old
        // password.
        Check("ChangePassword, user without the right", "Status 411",
              carol->ChangePassword(User("carol").password, "Carol-New-1"));
        carol->Logout();
    }
    const std::string oldPassword = User("bob").password;
    const std::string newPassword = "Bob-Changed-Secret-2222";
    Session bob = Server().LogIn("bob");
    Check("ChangePassword, wrong old password", "Status 402",
          bob->ChangePassword("not the password", newPassword));
    // A body holding only an identifier's bytes is too short for a password change.
    Check("ChangePassword, short body", "Status 400",
          bob->Request(CommandCode::ChangePassword, bob->PersonalRoot().ToBytes()));
    Check("ChangePassword, right old password", "Status 200", bob->ChangePassword(oldPassword, newPassword));
    bob->Logout();
    {
        std::unique_ptr<ProbeClient> client = Server().NewClient();
        Reply reply;
        client->Login("bob", oldPassword, 0, reply);
        Check("Login with the old password after the change", "Status 402", reply);
    }
    {
        std::unique_ptr<ProbeClient> client = Server().NewClient();
        Reply reply;
        client->Login("bob", newPassword, 0, reply);
        Check("Login with the new password", "LoginAccepted", reply);
        // Changing back restores the password User("bob") holds, which later tests log in with.
        Check("ChangePassword back", "Status 200", client->ChangePassword(newPassword, oldPassword));
        client->Logout();
    }
}

TEST_F(Conformance, MacroRules) {
    Session alice = Server().LogIn("alice");
    Session bob = Server().LogIn("bob", "127.0.0.2");
    const MacroGuid common{};

    Check("GetMacro common root", "MacroData", alice->GetMacro(common));
    Check("GetMacro unknown identifier", "Status 401", alice->GetMacro(NewId()));
    Check("GetMacro, 8-byte body", "Status 400",
          alice->Request(CommandCode::GetMacro, std::vector<uint8_t>(8, 0)));
    Check("GetMacro in another user's storage", "Status 410", alice->GetMacro(bob->PersonalRoot()));
    Check("LockMacro in another user's storage", "Status 410", alice->LockMacro(bob->PersonalRoot()));

    // A menu in the common root holding one text macro.
    const MacroGuid menu = NewId();
    const MacroGuid text = NewId();
    Check("StoreMacro new text macro", "Status 200",
          alice->StoreMacro(text, probe::TextNode(text, "t", "hello")));
    Check("StoreMacro new menu", "Status 200", alice->StoreMacro(menu, probe::MenuNode(menu, "m", {text})));
    // alice's lock on the common root makes bob's lock attempt 405 and his unlock 406.
    Check("LockMacro common root", "Status 200", alice->LockMacro(common));
    Check("LockMacro, locked by another session", "Status 405", bob->LockMacro(common));
    Check("UnlockMacro, locked by another session", "Status 406", bob->UnlockMacro(common));
    // The root is fetched, the menu appended to its children and the whole node stored back while
    // alice holds its lock; the fetch after must return that same list.
    const Reply root = alice->GetMacro(common);
    std::optional<wire::MacroBody> rootBody = probe::MacroOf(root);
    ASSERT_TRUE(rootBody) << root.Describe();
    rootBody->node.children.push_back(menu);
    Check("StoreMacro common root, locked", "Status 200", alice->StoreMacro(common, rootBody->node));
    const std::optional<wire::MacroBody> stored = probe::MacroOf(alice->GetMacro(common));
    Check("GetMacro after StoreMacro", "the stored children",
          stored && stored->node.children == rootBody->node.children ? "the stored children"
                                                                     : "other children");

    // bob holds no lock on the text macro, so changing an existing macro is refused with 406.
    Check("StoreMacro existing, without lock", "Status 406",
          bob->StoreMacro(text, probe::TextNode(text, "t", "changed")));
    Check("StoreMacro in another user's storage", "Status 410",
          alice->StoreMacro(bob->PersonalRoot(), probe::RootNode()));

    // Structure faults, each with every lock it could need held.
    Check("LockMacro menu", "Status 200", alice->LockMacro(menu));
    const MacroGuid inner = NewId();
    Check("StoreMacro new inner menu", "Status 200", alice->StoreMacro(inner, probe::MenuNode(inner, "i")));
    Check("StoreMacro menu listing inner menu", "Status 200",
          alice->StoreMacro(menu, probe::MenuNode(menu, "m", {text, inner})));
    Check("LockMacro inner menu", "Status 200", alice->LockMacro(inner));
    Check("StoreMacro making a cycle (inner lists its parent)", "Status 407",
          alice->StoreMacro(inner, probe::MenuNode(inner, "i", {menu})));
    Check("StoreMacro menu listing itself", "Status 407",
          alice->StoreMacro(menu, probe::MenuNode(menu, "m", {text, menu})));
    Check("StoreMacro duplicate child", "Status 407",
          alice->StoreMacro(menu, probe::MenuNode(menu, "m", {text, text})));
    Check("StoreMacro root as a child", "Status 407",
          alice->StoreMacro(menu, probe::MenuNode(menu, "m", {text, common})));
    Check("StoreMacro missing child", "Status 407",
          alice->StoreMacro(menu, probe::MenuNode(menu, "m", {text, NewId()})));
    {
        // A text record under the menu kind is a malformed node, 400, not a structure fault.
        wire::MacroNode mismatch = probe::TextNode(menu, "m", "a text record under a menu's kind");
        mismatch.kind = wire::kMenuKind;
        Check("StoreMacro kind 5 with a text record", "Status 400", alice->StoreMacro(menu, mismatch));
    }
    // The two NewId calls are expected to differ, so the record names another macro than the one
    // stored.
    Check("StoreMacro record of another identifier", "Status 400",
          alice->StoreMacro(NewId(), probe::TextNode(NewId(), "t", "x")));
    {
        std::vector<uint8_t> body = wire::EncodeMacroBody(menu, probe::MenuNode(menu, "m", {text}));
        wire::StoreU32(&body[16 + 2], 0x10000001); // × 16 wraps to 16 in 32 bits
        // A count whose size in bytes wraps must still be refused as malformed, not read as a list
        // of one child.
        Check("StoreMacro child count 0x10000001", "Status 400",
              alice->Request(CommandCode::StoreMacro, body));
    }
    // A 17-byte body cannot hold a node and is refused as malformed.
    Check("StoreMacro 1-byte node", "Status 400",
          alice->Request(CommandCode::StoreMacro, std::vector<uint8_t>(17, 1)));

    // Neither the common root nor a personal root can be deleted, 408.
    Check("DeleteMacro storage root", "Status 408", alice->DeleteMacro(common));
    Check("DeleteMacro personal root", "Status 408", alice->DeleteMacro(alice->PersonalRoot()));
    Check("DeleteMacro unknown", "Status 401", alice->DeleteMacro(NewId()));
    // Deleting text needs the lock of its parent menu, held by alice: bob gets 406 and alice
    // succeeds.
    Check("DeleteMacro, parent locked by another", "Status 406", bob->DeleteMacro(text));
    Check("DeleteMacro, parent locked", "Status 200", alice->DeleteMacro(text));
    Check("GetMacro deleted macro", "Status 401", alice->GetMacro(text));
    Check("UnlockMacro held", "Status 200", alice->UnlockMacro(menu));
    Check("UnlockMacro not held", "Status 406", alice->UnlockMacro(menu));
    // The remaining locks are released and both sessions logged out at the end.
    alice->UnlockMacro(inner);
    alice->UnlockMacro(common);
    alice->Logout();
    bob->Logout();
}

} // namespace
} // namespace kv::system_test
