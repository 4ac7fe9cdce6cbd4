// kvprobe: drives a macro server by hand, one command per run, printing every reply.

#include "netclient/wire/datagram.h"
#include "tools/kvprobe/datagram_inbox.h"
#include "framework/macro_guid_text.h"
#include "tools/kvprobe/probe_client.h"
#include "tools/kvprobe/probe_macros.h"
#include "tools/kvprobe/probe_network_posix.h"
#include "tools/kvprobe/tree_fetch.h"

#include <charconv>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace kv;
using namespace kv::probe;

// These are the process exit codes: the command succeeded, the server or the network refused it,
// or the command line or input was unusable.
constexpr int kExitOk = 0;
constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;

const char* const kUsage =
    "usage: kvprobe [--server ADDR] --port N [--from ADDR] [--wait SECONDS] [--user NAME] COMMAND [ARGS]\n"
    "The password is the first line of standard input (never the command line).\n"
    "\n"
    "  login                      log in; print the session number and the personal root\n"
    "  tree [GUID]                the common and the personal tree, or the tree below GUID\n"
    "  get GUID                   one node\n"
    "  lock GUID | unlock GUID | delete GUID\n"
    "  add-text PARENT NAME TEXT  lock PARENT, store a new text macro, list it last in PARENT, unlock\n"
    "  passwd                     change the password to the second line of standard input\n"
    "  listen SECONDS             log in and print each datagram that comes, with its time\n"
    "  raw HEX                    connect, send the bytes, print each packet until the server closes\n"
    "\n"
    "GUID: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, \"common\" or \"personal\".\n";

struct Arguments {
    ClientOptions options;
    std::string user;
    std::vector<std::string> words;
};

// Parses decimal digits only, and the whole string must be used, so "80x" fails; a value above max
// fails too, e.g. "70000" against 65535.
bool ParseNumber(const std::string& text, uint64_t max, uint64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value <= max;
}

// Options may stand anywhere; every other word, unknown options included, is kept in order, and
// words[0] is the command. A repeated option overrides the earlier one. With no --port the port
// stays 0 and parsing fails, and --wait 0 is refused.
bool ParseArguments(int argc, char** argv, Arguments& args) {
    args.options.server.address = "127.0.0.1";
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        const bool takesValue = word == "--server" || word == "--port" || word == "--from" ||
                                word == "--wait" || word == "--user";
        if (!takesValue) {
            args.words.push_back(word);
            continue;
        }
        if (i + 1 == argc) {
            return false;
        }
        const std::string value = argv[++i];
        uint64_t number = 0;
        if (word == "--server") {
            args.options.server.address = value;
        } else if (word == "--from") {
            args.options.localAddress = value;
        } else if (word == "--user") {
            args.user = value;
        } else if (word == "--port" && ParseNumber(value, 65535, number)) {
            args.options.server.port = static_cast<uint16_t>(number);
        } else if (word == "--wait" && ParseNumber(value, 3600, number) && number > 0) {
            args.options.wait = std::chrono::seconds(number);
        } else {
            return false;
        }
    }
    return args.options.server.port != 0 && !args.words.empty();
}

// Two lowercase digits per byte, high nibble first: 0xA5 becomes "a5".
std::string Hex(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

// Each pair of characters is parsed in base 16 and must be used whole: "0aff" gives {0x0a, 0xff},
// while an odd length or a non-digit gives nothing. An empty string gives an empty vector.
std::optional<std::vector<uint8_t>> FromHex(const std::string& text) {
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        uint64_t value = 0;
        const auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        if (error != std::errc() || end != text.data() + i + 2) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return bytes;
}

// Indents two spaces per level and cuts text to its first 40 characters.
void PrintNode(const MacroGuid& id, const wire::MacroNode& node, size_t depth) {
    std::cout << std::string(depth * 2, ' ') << GuidText(id) << " kind " << node.kind;
    if (node.IsStorageRoot()) {
        std::cout << " (storage root)";
    } else if (const std::optional<std::string> text = TextOfRecord(node.record)) {
        std::cout << " text \"" << text->substr(0, 40) << "\"";
    } else {
        std::cout << ", " << node.record.size() << " record bytes";
    }
    std::cout << '\n';
}

// Depth first, with children in the order the node lists them; an id missing from the map is
// skipped along with everything below it.
void PrintTree(const NodeMap& nodes, const MacroGuid& id, size_t depth) {
    const auto found = nodes.find(id);
    if (found == nodes.end()) {
        return;
    }
    PrintNode(id, found->second, depth);
    for (const MacroGuid& child : found->second.children) {
        PrintTree(nodes, child, depth + 1);
    }
}

int Finish(const Reply& reply) {
    std::cout << reply.Describe() << '\n';
    return reply.Ok() ? kExitOk : kExitRefused;
}

class Probe {
public:
    // args_ comes before client_ in the class, so by the time client_ is built args_ already holds
    // the moved arguments and its options can be read.
    explicit Probe(Arguments args) : args_(std::move(args)), client_(PosixNetwork(), args_.options) {}

    int Run() {
        const std::string& command = args_.words[0];
        const size_t count = args_.words.size();
        // raw and listen take their own paths: raw never logs in, and listen logs in with a UDP
        // port of its own.
        if (command == "raw" && count == 2) {
            return Raw(args_.words[1]);
        }
        if (command == "listen" && count == 2) {
            return Listen(args_.words[1]);
        }
        // Checks each command's word count before logging in, so a malformed command uses no
        // session.
        const bool known =
            (command == "login" && count == 1) || (command == "tree" && count <= 2) ||
            ((command == "get" || command == "lock" || command == "unlock" || command == "delete") &&
             count == 2) ||
            (command == "add-text" && count == 4) || (command == "passwd" && count == 1);
        if (!known) {
            std::cerr << kUsage;
            return kExitUsage;
        }
        if (!LogIn(0)) {
            return kExitRefused;
        }
        if (command == "login") {
            std::cout << "session " << client_.SessionNumber() << ", personal root "
                      << GuidText(client_.PersonalRoot()) << '\n';
            return Done(kExitOk);
        }
        if (command == "tree") {
            return Done(Tree());
        }
        // LogIn has already taken the first line of standard input, so this reads the second.
        if (command == "passwd") {
            std::string newPassword;
            if (!std::getline(std::cin, newPassword)) {
                std::cerr << "kvprobe: the new password is the second line of standard input\n";
                return Done(kExitUsage);
            }
            return Done(Finish(client_.ChangePassword(password_, newPassword)));
        }
        // Resolved only after login because "personal" needs the root the login returned.
        const std::optional<MacroGuid> id = Guid(args_.words[1]);
        if (!id) {
            std::cerr << "kvprobe: not an identifier: " << args_.words[1] << '\n';
            return Done(kExitUsage);
        }
        if (command == "get") {
            const Reply reply = client_.GetMacro(*id);
            if (const std::optional<wire::MacroBody> body = MacroOf(reply)) {
                PrintNode(body->guid, body->node, 0);
                return Done(kExitOk);
            }
            return Done(Finish(reply));
        }
        if (command == "lock") {
            return Done(Finish(client_.LockMacro(*id)));
        }
        if (command == "unlock") {
            return Done(Finish(client_.UnlockMacro(*id)));
        }
        if (command == "delete") {
            return Done(Finish(client_.DeleteMacro(*id)));
        }
        // add-text is the only command left that passed the check above.
        return Done(AddText(*id, args_.words[2], args_.words[3]));
    }

private:
    // The two names are tried before the registry form.
    std::optional<MacroGuid> Guid(const std::string& text) const {
        if (text == "common") {
            return MacroGuid{};
        }
        if (text == "personal") {
            return client_.PersonalRoot();
        }
        return GuidFromText(text);
    }

    bool LogIn(uint16_t udpPort) {
        // The password is kept in password_ because passwd must send it again.
        if (!std::getline(std::cin, password_)) {
            std::cerr << "kvprobe: the password is the first line of standard input\n";
            return false;
        }
        Reply reply;
        if (!client_.Login(args_.user, password_, udpPort, reply)) {
            std::cerr << "kvprobe: login refused: " << reply.Describe() << '\n';
            return false;
        }
        return true;
    }

    // Logs out before the process ends, so that the session does not linger on the server.
    int Done(int status) {
        client_.Logout();
        client_.Close();
        return status;
    }

    // Without an argument both roots are printed one after the other; the first fetch that fails
    // stops the command, leaving earlier trees printed.
    int Tree() {
        std::vector<MacroGuid> roots{MacroGuid{}, client_.PersonalRoot()};
        if (args_.words.size() == 2) {
            const std::optional<MacroGuid> id = Guid(args_.words[1]);
            if (!id) {
                std::cerr << "kvprobe: not an identifier: " << args_.words[1] << '\n';
                return kExitUsage;
            }
            roots = {*id};
        }
        for (const MacroGuid& root : roots) {
            NodeMap nodes;
            std::string error;
            if (!FetchTree(client_, root, nodes, error)) {
                std::cerr << "kvprobe: " << error << '\n';
                return kExitRefused;
            }
            PrintTree(nodes, root, 0);
        }
        return kExitOk;
    }

    // Locks the parent, reads its current node, stores the new text macro, then stores the parent
    // again with the new id appended to its children. Once the lock succeeds, every path unlocks
    // it, and a failed child store leaves the parent unchanged.
    int AddText(const MacroGuid& parent, const std::string& name, const std::string& text) {
        const Reply locked = client_.LockMacro(parent);
        if (!locked.Ok()) {
            return Finish(locked);
        }
        const Reply current = client_.GetMacro(parent);
        std::optional<wire::MacroBody> menu = MacroOf(current);
        if (!menu) {
            client_.UnlockMacro(parent);
            return Finish(current);
        }
        const MacroGuid id = NewMacroGuid();
        Reply stored = client_.StoreMacro(id, TextNode(id, name, text));
        if (stored.Ok()) {
            menu->node.children.push_back(id);
            stored = client_.StoreMacro(parent, menu->node);
        }
        client_.UnlockMacro(parent);
        if (stored.Ok()) {
            std::cout << "stored " << GuidText(id) << '\n';
        }
        return Finish(stored);
    }

    int Listen(const std::string& secondsText) {
        uint64_t seconds = 0;
        // Up to a day; 0 is accepted, which skips the loop and logs out right away.
        if (!ParseNumber(secondsText, 86400, seconds)) {
            std::cerr << kUsage;
            return kExitUsage;
        }
        std::string error;
        // The socket is opened before logging in so its port can be announced in the login.
        std::unique_ptr<IDatagramSocket> socket =
            PosixNetwork().OpenDatagramSocket(args_.options.localAddress, error);
        if (!socket) {
            std::cerr << "kvprobe: " << error << '\n';
            return kExitRefused;
        }
        DatagramInbox inbox(std::move(socket));
        if (!LogIn(inbox.Port())) {
            return kExitRefused;
        }
        client_.Close();
        std::cout << "session " << client_.SessionNumber() << ", notifications on UDP port " << inbox.Port()
                  << '\n';
        const Clock::time_point start = Clock::now();
        const Clock::time_point end = start + std::chrono::seconds(seconds);
        size_t shown = 0;
        // The first keep-alive goes out at once, then every 60 seconds on a fixed schedule counted
        // from start.
        Clock::time_point nextKeepAlive = start;
        while (Clock::now() < end) {
            if (Clock::now() >= nextKeepAlive) {
                inbox.SendTo(args_.options.server, client_.KeepAlivePacket());
                nextKeepAlive += std::chrono::seconds(60);
            }
            // Wakes as soon as one unseen datagram exists, or after 200 ms so the keep-alive time
            // and the end time are checked again; the result is not needed because All is read
            // either way.
            inbox.WaitForCount(shown + 1, std::chrono::milliseconds(200));
            // The inbox is never cleared here, so indexes below `shown` always refer to datagrams
            // already printed.
            const std::vector<CapturedDatagram> all = inbox.All();
            for (; shown < all.size(); ++shown) {
                const CapturedDatagram& captured = all[shown];
                // Arrival time relative to the start of listening: a datagram read 1.5 s after
                // start prints "+1500 ms".
                const auto ms =
                    std::chrono::duration_cast<std::chrono::milliseconds>(captured.datagram.at - start)
                        .count();
                std::cout << "+" << ms << " ms from " << captured.datagram.from.address << ": ";
                switch (captured.notice.kind) {
                case wire::NoticeKind::MacroChanged:
                    std::cout << "MacroChanged " << GuidText(captured.notice.guid);
                    break;
                case wire::NoticeKind::MacroDeleted:
                    std::cout << "MacroDeleted " << GuidText(captured.notice.guid);
                    break;
                case wire::NoticeKind::Disconnect:
                    std::cout << "Disconnected";
                    break;
                case wire::NoticeKind::Reconnect:
                    std::cout << "Disconnected (connect again)";
                    break;
                case wire::NoticeKind::Ignored:
                    std::cout << "ignored datagram " << Hex(captured.datagram.bytes);
                    break;
                }
                // std::endl flushes each line, so output shows up as it happens even when piped.
                std::cout << std::endl;
            }
        }
        return Done(kExitOk);
    }

    int Raw(const std::string& hex) {
        const std::optional<std::vector<uint8_t>> bytes = FromHex(hex);
        if (!bytes) {
            std::cerr << "kvprobe: not hexadecimal bytes: " << hex << '\n';
            return kExitUsage;
        }
        std::string error;
        if (!client_.OpenRaw(error)) {
            std::cerr << "kvprobe: " << error << '\n';
            return kExitRefused;
        }
        PacketConnection& connection = *client_.Connection();
        // The first packet the server sends is read and printed before the given bytes go out.
        const Reply first = ReplyOf(connection.Receive());
        std::cout << "first: " << first.Describe() << '\n';
        connection.SendRaw(*bytes);
        for (;;) {
            Received received = connection.Receive();
            // Any end other than a packet (closed, timeout, failure, bad header) is printed and
            // still counts as success.
            if (received.end != ReceiveEnd::Packet) {
                std::cout << EndName(received.end) << '\n';
                return kExitOk;
            }
            const Reply reply = ReplyOf(std::move(received));
            std::cout << reply.Describe() << ": " << Hex(reply.packet.body) << '\n';
        }
    }

    Arguments args_;
    ProbeClient client_;
    std::string password_;
};

} // namespace

// Bad arguments print the usage before any connection is made.
int main(int argc, char** argv) {
    Arguments args;
    if (!ParseArguments(argc, argv, args)) {
        std::cerr << kUsage;
        return kExitUsage;
    }
    return Probe(std::move(args)).Run();
}
