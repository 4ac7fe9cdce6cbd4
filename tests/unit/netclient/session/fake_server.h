#pragma once
// A scripted macro server behind the session's transport seam: it keeps nodes, locks and one session
// the way the real server does (a store of an existing macro needs its lock, a menu's children must
// exist, a delete needs the lock of the menu that lists the macro), records every command as a line of
// a trace, and lets a test replace any reply.

#include "netclient/session/session_seams.h"
#include "netclient/wire/macro_node.h"
#include "netclient/wire/md5.h"
#include "netclient/wire/packet_reader.h"

#include "framework/macro_guid.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kvtest {

using Bytes = std::vector<uint8_t>;

struct GuidLess {
    bool operator()(const kv::MacroGuid& a, const kv::MacroGuid& b) const noexcept {
        return a.words < b.words;
    }
};

struct CommandLess {
    bool operator()(const std::pair<uint16_t, kv::MacroGuid>& a,
                    const std::pair<uint16_t, kv::MacroGuid>& b) const noexcept {
        return a.first != b.first ? a.first < b.first : a.second.words < b.second.words;
    }
};

// A recognisable identifier: every byte `n`, except that 0 gives the common root's all-zero one.
kv::MacroGuid Id(uint8_t n);

class FakeServer {
public:
    FakeServer();

    // ---- The stored trees
    std::map<kv::MacroGuid, kv::wire::MacroNode, GuidLess> nodes;
    std::map<kv::MacroGuid, std::string, GuidLess> names; // for the trace
    kv::MacroGuid personalRoot = Id(1);

    // Adds a storage root (no record) and menus and leaves under a menu; the record is the archived
    // macro. Returns the identifier.
    void AddRoot(const kv::MacroGuid& id, const std::string& name);
    void AddMenu(const kv::MacroGuid& parent, const kv::MacroGuid& id, const std::string& name);
    void AddText(const kv::MacroGuid& parent, const kv::MacroGuid& id, const std::string& name,
                 const std::string& text = "text");
    // An additional data record with the given entries as the root's first child.
    void AddRecord(const kv::MacroGuid& root, const kv::MacroGuid& id,
                   const std::vector<std::pair<uint32_t, Bytes>>& entries);
    // The record of a stored macro read back (null when none or unreadable).
    std::string NameOf(const kv::MacroGuid& id) const;
    std::optional<kv::MacroGuid> ParentOf(const kv::MacroGuid& id) const;

    // ---- The session
    std::string userName = "ann";
    kv::wire::Md5Digest passwordDigest{};
    std::array<uint8_t, 16> challenge{};
    uint16_t sessionNumber = 0x2345;
    bool loggedIn = false;
    // The session number a new connection's Greeting names, when not the session's own.
    std::optional<uint16_t> greetingSession;
    std::set<kv::MacroGuid, GuidLess> ownLocks;
    std::set<kv::MacroGuid, GuidLess> othersLocks; // LockMacro answers 405 while listed
    kv::wire::Md5Digest changedDigest{};

    // ---- Scripting
    // Commands as "Get name", "Lock name", "Unlock name", "Store name [child, ...]", "Delete name",
    // "Login", "Logout", "Attach", "ChangePassword".
    std::vector<std::string> trace;
    // Status codes for the next commands of a code on an identifier (used once each, in order).
    std::map<std::pair<uint16_t, kv::MacroGuid>, std::deque<uint16_t>, CommandLess> scriptedStatus;
    // Raw reply for a packet instead of the model's, when it returns one.
    std::function<std::optional<Bytes>(const kv::wire::Packet&)> replace;
    // Whether new connections fail, the lookup fails, and how many bytes one read gives at most.
    bool refuseConnections = false;
    bool lookupFails = false;
    size_t readPiece = 1 << 20;

    int connectionsOpened = 0;
    int connectionsOpen = 0;

    // The replies to one packet of a connection.
    Bytes Handle(const kv::wire::Packet& packet);
    // The first packet a new connection gets.
    Bytes FirstPacket();

    std::vector<std::string> TakeTrace();

private:
    Bytes Reply(uint16_t code, const Bytes& body = {}) const;
    Bytes StatusReply(uint16_t code) const;
    bool Scripted(uint16_t command, const kv::MacroGuid& id, uint16_t& status);
    std::string Label(const kv::MacroGuid& id) const;
    void RemoveSubtree(const kv::MacroGuid& id);
};

class FakeTransport : public kv::net::IServerTransport {
public:
    explicit FakeTransport(FakeServer& server) noexcept : server_(server) {}
    bool ResolveServer(const std::string& host, uint16_t port, uint32_t timeoutMs) override;
    std::unique_ptr<kv::net::IStreamConnection> Connect(uint32_t timeoutMs) override;

    std::string resolvedHost;
    uint16_t resolvedPort = 0;

private:
    FakeServer& server_;
};

} // namespace kvtest
