/*
 * Implements the fakes declared in the header and the fixture that wires them into a client
 * session. The fakes answer from queues that a test fills (waiting datagrams, passwords, retry
 * answers) and record each call on the user and the host as a text line. The fixture constructor
 * registers the macro classes and installs a counting GUID generator before it builds the session.
 * The destructor destroys the session before it puts the previous generator back.
 */
#include "session_fixture.h"

#include "netclient/session/session_constants.h"
#include "netclient/wire/packet_builder.h"
#include "netclient/wire/password_digest.h"

#include "macros/macro_kinds.h"
#include "macros/macro_tree.h"

namespace kvtest {

namespace {

uint32_t guidCounter = 0;

kv::MacroGuid CountingGuid() {
    kv::MacroGuid id;
    // The counter is never reset, so the first generated GUID starts with 0xABCD0001, the next
    // with 0xABCD0002, and the numbering carries on across tests in one process.
    id.words = {0xABCD0000u + ++guidCounter, 0x11, 0x22, 0x33};
    return id;
}

} // namespace

std::optional<uint16_t> FakeNotifications::Open() {
    if (openFails) {
        return std::nullopt;
    }
    open = true;
    return 40001;
}

std::optional<kv::net::ReceivedDatagram> FakeNotifications::Receive(std::span<uint8_t> buffer) {
    if (waiting.empty()) {
        return std::nullopt;
    }
    auto [bytes, fromServer] = waiting.front();
    waiting.pop_front();
    // A datagram longer than the buffer is cut short, and the reported size is what was copied: a
    // 100-byte datagram read into a 64-byte buffer reports 64.
    const size_t n = std::min(bytes.size(), buffer.size());
    std::copy_n(bytes.begin(), n, buffer.begin());
    return kv::net::ReceivedDatagram{n, fromServer};
}

std::string FakeStrings::Load(uint32_t id) const {
    switch (id) {
    case kv::net::IDS_ROOT_COMMON:
        return "Common";
    case kv::net::IDS_ROOT_PERSONAL:
        return "Personal";
    default:
        // Any other string id loads as an empty string.
        return {};
    }
}

bool FakeUi::AskLogin() {
    calls.push_back("AskLogin");
    if (passwords.empty()) {
        return false;
    }
    // The typed password is stored as its digest in the settings, so `settings` must be set before
    // a login is asked for; the fixture constructor does this.
    settings->digest = kv::wire::PasswordDigest(passwords.front());
    passwords.pop_front();
    return true;
}

bool FakeUi::AskRetryLockedMacro() {
    calls.push_back("AskRetry");
    if (retries.empty()) {
        return false;
    }
    const bool retry = retries.front();
    retries.pop_front();
    return retry;
}

void FakeUi::ShowMessage(uint32_t messageId, const std::string& insert) {
    // ShowMessage(12, "x") records "Message 12: x", and an empty insert records just "Message 12".
    calls.push_back("Message " + std::to_string(messageId) + (insert.empty() ? "" : ": " + insert));
}

void FakeSettings::ApplyRemoteOptions(const kv::net::RemoteOptionUpdate& values) {
    applied.push_back(values);
    for (size_t i = 0; i < values.size(); ++i) {
        // Only entries that hold a value overwrite the current option; empty entries leave it as
        // it is.
        if (values[i]) {
            options[i] = *values[i];
        }
    }
}

FakeHost::FakeHost() : local(std::make_unique<kv::CRootMacro>()) {
    local->guid = Id(0xF0);
    local->name = "Local";
}

void FakeHost::ReplaceLocalTree(std::unique_ptr<kv::CRootMacro> root) {
    calls.push_back("ReplaceLocal");
    local = std::move(root);
}

void FakeHost::RestoreExpandedServerItems(const std::vector<kv::MacroGuid>& e) {
    restoredExpanded = e;
}

std::array<uint8_t, 16> SecretDigest() {
    return kv::wire::PasswordDigest("secret");
}

Bytes TreeBytes(kv::CRootMacro& root) {
    return kv::MacroTreeToBytes(root);
}

std::vector<std::string> ChildNames(const kv::CMenuMacro& menu) {
    std::vector<std::string> names;
    for (const auto& child : menu.children) {
        names.push_back(child->name);
    }
    return names;
}

SessionTest::SessionTest() {
    kv::RegisterMacroClasses();
    // The old generator is kept so the destructor can restore it.
    previousGenerator = kv::SetMacroGuidGenerator(&CountingGuid);
    ui.settings = &settings;
    settings.digest = SecretDigest();
    session = std::make_unique<kv::net::ClientSession>(kv::net::SessionParts{
        transport, notifications, clock, ui, settings, host, events, strings, 7, 0x10002});
}

SessionTest::~SessionTest() {
    // The session goes first, so anything it does while being destroyed still uses the counting
    // generator.
    session.reset();
    kv::SetMacroGuidGenerator(previousGenerator);
}

void SessionTest::ConnectNow() {
    ASSERT_TRUE(session->Connect());
    // The login's server trace and the recorded calls are dropped, so a test's expectations see
    // only what comes after the connect.
    server.TakeTrace();
    ui.calls.clear();
    host.calls.clear();
}

Bytes SessionTest::Notice(uint16_t code, const Bytes& body, std::optional<uint16_t> number) const {
    // Without `number`, the fake server's current session number is used; passing one lets a test
    // send a datagram meant for some other session.
    return *kv::wire::BuildPacket(code, kv::wire::PacketOrigin{number.value_or(server.sessionNumber), 0, 0},
                                  body);
}

void SessionTest::Deliver(const Bytes& datagram, bool fromServer) {
    notifications.waiting.emplace_back(datagram, fromServer);
    session->OnDatagramReady();
}

kv::CMacro& SessionTest::ServerMacro(const kv::MacroGuid& id) {
    kv::CMacro* macro = session->FindMacro(id);
    EXPECT_NE(macro, nullptr);
    // When the macro is not found, the failed expectation is recorded and a shared blank macro is
    // returned, so the test can go on without dereferencing null.
    static kv::CMacro none;
    return macro != nullptr ? *macro : none;
}

} // namespace kvtest
