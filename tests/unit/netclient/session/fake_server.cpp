/*
 * An in-memory macro server for session tests. `FakeTransport::Connect` hands out
 * `FakeConnection`s; each one feeds sent bytes to a `PacketReader`, passes every complete packet
 * to `FakeServer::Handle`, and queues the replies in an outbox that `Receive` drains. `FakeServer`
 * keeps nodes by identifier, each with a kind, a child list and an archived record, plus display
 * names for trace lines. It also keeps the session state that replies depend on: login flag, own
 * and foreign locks, challenge and stored digest. `Handle` first consults the `replace` hook,
 * writes a trace line, and takes any scripted status before applying the lock and child rules of
 * the model.
 */
#include "fake_server.h"

#include "netclient/wire/change_password.h"
#include "netclient/wire/login_body.h"
#include "netclient/wire/packet_bodies.h"
#include "netclient/wire/packet_builder.h"
#include "netclient/wire/password_digest.h"

#include "framework/archive.h"
#include "macros/macro_kinds.h"
#include "macros/macro_tree.h"
#include "macros/menu_macro.h"

#include <algorithm>

namespace kvtest {

using kv::MacroGuid;
using kv::wire::CommandCode;
using kv::wire::ServerCode;

// Every one of the 16 bytes is `n`; the constructor registers `Id(0)` as the Common root.
MacroGuid Id(uint8_t n) {
    std::array<uint8_t, 16> bytes{};
    bytes.fill(n);
    return MacroGuid::FromBytes(bytes);
}

namespace {

// Archives one macro with `WriteSingleMacro`. This is the record format that `NameOf` and the
// StoreMacro handler read back with `ReadSingleMacro`.
Bytes RecordOf(kv::CMacro& macro) {
    Bytes record;
    kv::CArchive ar(&record);
    kv::WriteSingleMacro(ar, macro);
    return record;
}

class FakeConnection : public kv::net::IStreamConnection {
public:
    // Counts the connection and queues the server's first packet at once, so the client's first
    // `Receive` gets a Greeting or Challenge without sending anything.
    explicit FakeConnection(FakeServer& server) : server_(server) {
        ++server_.connectionsOpened;
        ++server_.connectionsOpen;
        outbox_ = server_.FirstPacket();
    }
    // Lowers the open count only when `Close` has not already done so, so each connection is
    // subtracted once.
    ~FakeConnection() override {
        if (!closed_) {
            --server_.connectionsOpen;
        }
    }

    // Sent bytes may end inside a packet; the reader keeps the partial packet until a later `Send`
    // completes it. Each complete packet is handled in arrival order and its reply appended to the
    // outbox. `Send` reports failure once the reader has seen a bad header. The time-out is
    // ignored.
    bool Send(std::span<const uint8_t> bytes, uint32_t) override {
        reader_.Feed(bytes);
        kv::wire::Packet packet;
        while (reader_.Next(packet) == kv::wire::ReadStatus::Ready) {
            const Bytes reply = server_.Handle(packet);
            outbox_.insert(outbox_.end(), reply.begin(), reply.end());
        }
        return reader_.Fault() == kv::wire::HeaderCheck::Ok;
    }

    // The amount is limited by the buffer, the queued bytes and `readPiece`. For example, with
    // `readPiece` 5, 20 bytes queued and a 64-byte buffer, one call gives 5 bytes and leaves 15
    // for the next, so replies arrive split.
    std::optional<size_t> Receive(std::span<uint8_t> buffer, uint32_t) override {
        if (outbox_.empty()) {
            return std::nullopt; // the time-out of a server that does not answer
        }
        const size_t n = std::min({buffer.size(), outbox_.size(), server_.readPiece});
        std::copy_n(outbox_.begin(), n, buffer.begin());
        outbox_.erase(outbox_.begin(), outbox_.begin() + static_cast<std::ptrdiff_t>(n));
        return n;
    }

    // Repeated calls change nothing after the first.
    void Close(uint32_t) override {
        if (!closed_) {
            closed_ = true;
            --server_.connectionsOpen;
        }
    }

private:
    FakeServer& server_;
    kv::wire::PacketReader reader_;
    Bytes outbox_;
    bool closed_ = false;
};

} // namespace

// Each challenge byte is 0x5A and the password is "secret". The roots are Common at `Id(0)` and
// Personal at `personalRoot`.
FakeServer::FakeServer() {
    challenge.fill(0x5A);
    passwordDigest = kv::wire::PasswordDigest("secret");
    AddRoot(Id(0), "Common");
    AddRoot(personalRoot, "Personal");
}

// A root is a menu node with an empty record, so `NameOf` returns empty for it. Its name lives
// only in `names`.
void FakeServer::AddRoot(const MacroGuid& id, const std::string& name) {
    nodes[id] = kv::wire::MacroNode{kv::wire::kMenuKind, {}, {}};
    names[id] = name;
}

// Replaces any node already at `id` and appends `id` to the parent's children. The record is the
// archived menu, so its name can be read back.
void FakeServer::AddMenu(const MacroGuid& parent, const MacroGuid& id, const std::string& name) {
    kv::CMenuMacro menu;
    menu.guid = id;
    menu.name = name;
    nodes[id] = kv::wire::MacroNode{kv::wire::kMenuKind, {}, RecordOf(menu)};
    nodes[parent].children.push_back(id);
    names[id] = name;
}

void FakeServer::AddText(const MacroGuid& parent, const MacroGuid& id, const std::string& name,
                         const std::string& text) {
    kv::CPasteMacro macro;
    macro.guid = id;
    macro.name = name;
    macro.text = text;
    // The paste kind is narrowed to the 16-bit node kind the wire node carries.
    nodes[id] = kv::wire::MacroNode{static_cast<uint16_t>(kv::kKindPaste), {}, RecordOf(macro)};
    nodes[parent].children.push_back(id);
    names[id] = name;
}

// Each entry is stored as a byte array under its key. The record goes to the front of the root's
// children and is labelled after the root, e.g. "Personal data".
void FakeServer::AddRecord(const MacroGuid& root, const MacroGuid& id,
                           const std::vector<std::pair<uint32_t, Bytes>>& entries) {
    kv::CAdditionalData record;
    record.guid = id;
    record.name = "data";
    for (const auto& [key, value] : entries) {
        kv::CBArray bytes;
        bytes.bytes = value;
        record.Set(key, bytes);
    }
    nodes[id] = kv::wire::MacroNode{kv::wire::kAdditionalDataKind, {}, RecordOf(record)};
    auto& children = nodes[root].children;
    children.insert(children.begin(), id);
    names[id] = names[root] + " data";
}

// Empty when the identifier is unknown, when the node has no record (the roots), or when the
// record does not read back as a macro.
std::string FakeServer::NameOf(const MacroGuid& id) const {
    auto found = nodes.find(id);
    if (found == nodes.end() || found->second.record.empty()) {
        return {};
    }
    kv::CArchive ar(found->second.record);
    std::unique_ptr<kv::CMacro> macro = kv::ReadSingleMacro(ar);
    return macro ? macro->name : std::string();
}

// Scans every node for one whose child list holds `id` and returns the first found, in `GuidLess`
// order. Roots and unknown identifiers have no parent.
std::optional<MacroGuid> FakeServer::ParentOf(const MacroGuid& id) const {
    for (const auto& [parent, node] : nodes) {
        if (std::find(node.children.begin(), node.children.end(), id) != node.children.end()) {
            return parent;
        }
    }
    return std::nullopt;
}

// Identifiers never named, through `names` or a first store, show as "?" in the trace.
std::string FakeServer::Label(const MacroGuid& id) const {
    auto found = names.find(id);
    return found != names.end() ? found->second : std::string("?");
}

// Every reply is stamped with the session's current number.
Bytes FakeServer::Reply(uint16_t code, const Bytes& body) const {
    return *kv::wire::BuildPacket(code, kv::wire::PacketOrigin{sessionNumber, 0, 0}, body);
}

// A status reply is a Status packet whose body carries the numeric code.
Bytes FakeServer::StatusReply(uint16_t code) const {
    return Reply(kv::wire::CodeOf(ServerCode::Status), kv::wire::BuildStatusBody(code));
}

// A logged-in session gets a Greeting, under `greetingSession` when a test sets it; otherwise it
// gets the session number. Otherwise the connection gets a Challenge carrying the 16 challenge
// bytes.
Bytes FakeServer::FirstPacket() {
    if (loggedIn) {
        return *kv::wire::BuildPacket(ServerCode::Greeting,
                                      kv::wire::PacketOrigin{greetingSession.value_or(sessionNumber), 0, 0});
    }
    return Reply(kv::wire::CodeOf(ServerCode::Challenge), Bytes(challenge.begin(), challenge.end()));
}

// Scripted codes for a (command, identifier) pair are used front first, once each. When the queue
// is missing or used up, the model answers; the emptied queue stays in the map.
bool FakeServer::Scripted(uint16_t command, const MacroGuid& id, uint16_t& status) {
    auto found = scriptedStatus.find({command, id});
    if (found == scriptedStatus.end() || found->second.empty()) {
        return false;
    }
    status = found->second.front();
    found->second.pop_front();
    return true;
}

// The child list is copied before the node is erased, because erasing invalidates `found`. The
// recursion then removes each child's subtree. Parent lists are not touched here, and unknown
// identifiers are ignored.
void FakeServer::RemoveSubtree(const MacroGuid& id) {
    auto found = nodes.find(id);
    if (found == nodes.end()) {
        return;
    }
    const std::vector<MacroGuid> children = found->second.children;
    nodes.erase(found);
    for (const MacroGuid& child : children) {
        RemoveSubtree(child);
    }
}

// When the hook returns bytes, they are the whole reply. Nothing is traced and the model is not
// consulted.
Bytes FakeServer::Handle(const kv::wire::Packet& packet) {
    if (replace) {
        if (std::optional<Bytes> raw = replace(packet)) {
            return *raw;
        }
    }
    const uint16_t code = packet.header.code;
    // Parsed for every packet; only Get, Lock, Unlock and Delete use it.
    const std::optional<MacroGuid> id = kv::wire::ParseGuidBody(packet.body);
    uint16_t status = 0;
    switch (static_cast<CommandCode>(code)) {
    case CommandCode::AttachSession:
        trace.push_back("Attach");
        // Resumes only a logged-in session whose number the packet carries. Any other attach drops
        // the login and sends a fresh challenge, so the client must log in again.
        if (loggedIn && packet.header.sessionNumber == sessionNumber) {
            return Reply(kv::wire::CodeOf(ServerCode::Greeting));
        }
        loggedIn = false;
        return Reply(kv::wire::CodeOf(ServerCode::Challenge), Bytes(challenge.begin(), challenge.end()));
    case CommandCode::Login: {
        trace.push_back("Login");
        std::optional<kv::wire::LoginRequest> login = kv::wire::ParseLoginBody(packet.body);
        // Accepted only when the body parses, the user name matches, and the response equals one
        // computed from the stored digest and the current challenge. The reply names the personal
        // root; anything else is 402.
        if (login && login->userName == userName &&
            login->response == kv::wire::LoginResponse(passwordDigest, challenge)) {
            loggedIn = true;
            return Reply(kv::wire::CodeOf(ServerCode::LoginAccepted), kv::wire::BuildGuidBody(personalRoot));
        }
        return StatusReply(402);
    }
    case CommandCode::Logout:
        trace.push_back("Logout");
        // Own locks are dropped with the session; `othersLocks` stays.
        loggedIn = false;
        ownLocks.clear();
        return StatusReply(200);
    // Unknown identifiers give 401; known ones come back as MacroData holding the whole node.
    case CommandCode::GetMacro: {
        trace.push_back("Get " + Label(*id));
        if (Scripted(code, *id, status)) {
            return StatusReply(status);
        }
        auto found = nodes.find(*id);
        if (found == nodes.end()) {
            return StatusReply(401);
        }
        return Reply(kv::wire::CodeOf(ServerCode::MacroData), kv::wire::EncodeMacroBody(*id, found->second));
    }
    case CommandCode::LockMacro:
        trace.push_back("Lock " + Label(*id));
        if (Scripted(code, *id, status)) {
            return StatusReply(status);
        }
        // A foreign lock refuses with 405. Locking a macro already held gives 200 again, since
        // `ownLocks` is a set.
        if (othersLocks.count(*id) != 0) {
            return StatusReply(405);
        }
        ownLocks.insert(*id);
        return StatusReply(200);
    case CommandCode::UnlockMacro:
        trace.push_back("Unlock " + Label(*id));
        // 200 only when the lock was held by this session, otherwise 406.
        return StatusReply(ownLocks.erase(*id) != 0 ? 200 : 406);
    case CommandCode::StoreMacro: {
        // A body that does not decode is answered before anything is traced.
        std::optional<kv::wire::MacroBody> body = kv::wire::DecodeMacroBody(packet.body);
        if (!body) {
            return StatusReply(400);
        }
        // The first store of a new identifier takes its label from the record, so new macros trace
        // by name, e.g. "Store x". An unreadable record labels as "?".
        if (names.count(body->guid) == 0) {
            kv::CArchive ar(body->node.record);
            std::unique_ptr<kv::CMacro> macro = kv::ReadSingleMacro(ar);
            names[body->guid] = macro ? macro->name : "?";
        }
        std::string line = "Store " + Label(body->guid);
        // A menu's line lists its children's labels, e.g. "Store F [a, b, x]".
        if (body->node.kind == kv::wire::kMenuKind) {
            line += " [";
            for (size_t i = 0; i < body->node.children.size(); ++i) {
                line += (i ? ", " : "") + Label(body->node.children[i]);
            }
            line += "]";
        }
        trace.push_back(line);
        // Scripted answers come after the trace line, so a scripted refusal still shows as a
        // Store.
        if (Scripted(code, body->guid, status)) {
            return StatusReply(status);
        }
        // Only an existing macro needs this session's lock on itself. A new identifier is stored
        // without any lock.
        if (nodes.count(body->guid) != 0 && ownLocks.count(body->guid) == 0) {
            return StatusReply(406);
        }
        // Every listed child must already be stored, else 407. So new children must be stored
        // before the menu that lists them.
        for (const MacroGuid& child : body->node.children) {
            if (nodes.count(child) == 0) {
                return StatusReply(407);
            }
        }
        // Children listed here leave the menus that listed them.
        for (const MacroGuid& child : body->node.children) {
            // Removing each listed child from every other node makes a move a single store of the
            // destination. For example, storing Personal [a, F, c] takes a out of F. The source
            // menu's lock is not checked here.
            for (auto& [other, node] : nodes) {
                if (other != body->guid) {
                    std::erase(node.children, child);
                }
            }
        }
        // The node is replaced whole: kind, child list and record.
        nodes[body->guid] = body->node;
        return StatusReply(200);
    }
    // Unknown identifiers give 401. A delete needs the lock of the menu that lists the macro, not
    // the macro's own; a node with no parent needs no lock. The macro leaves its parent's list
    // before its whole subtree is erased.
    case CommandCode::DeleteMacro: {
        trace.push_back("Delete " + Label(*id));
        if (Scripted(code, *id, status)) {
            return StatusReply(status);
        }
        if (nodes.count(*id) == 0) {
            return StatusReply(401);
        }
        std::optional<MacroGuid> parent = ParentOf(*id);
        if (parent && ownLocks.count(*parent) == 0) {
            return StatusReply(406);
        }
        if (parent) {
            std::erase(nodes[*parent].children, *id);
        }
        RemoveSubtree(*id);
        return StatusReply(200);
    }
    // Opened with the stored digest and the current challenge, and refused with 402 when that
    // fails. The new digest goes to `changedDigest`; `passwordDigest` stays, so later logins still
    // check the old password.
    case CommandCode::ChangePassword: {
        trace.push_back("ChangePassword");
        std::optional<kv::wire::Md5Digest> digest =
            kv::wire::OpenChangePasswordBody(packet.body, passwordDigest, challenge);
        if (!digest) {
            return StatusReply(402);
        }
        changedDigest = *digest;
        return StatusReply(200);
    }
    // Unknown command codes get 400 and leave no trace line.
    default:
        return StatusReply(400);
    }
}

// Hands the trace over and leaves it empty for the next part of a test.
std::vector<std::string> FakeServer::TakeTrace() {
    std::vector<std::string> taken;
    taken.swap(trace);
    return taken;
}

// Records what was asked for and fails only when `lookupFails` is set; the time-out is ignored.
bool FakeTransport::ResolveServer(const std::string& host, uint16_t port, uint32_t) {
    resolvedHost = host;
    resolvedPort = port;
    return !server_.lookupFails;
}

// Refusal returns null and counts nothing; each accepted connection raises both counters in its
// constructor.
std::unique_ptr<kv::net::IStreamConnection> FakeTransport::Connect(uint32_t) {
    if (server_.refuseConnections) {
        return nullptr;
    }
    return std::make_unique<FakeConnection>(server_);
}

} // namespace kvtest
