// kvserver killed with SIGKILL at random points while a client writes (new macros, edits, moves,
// deletions): after every restart each change acknowledged with 200 is there, the request that was
// under way is wholly there or wholly absent, `kvserver check` finds nothing, and the users can log in.
// The database and the log never hold a password.
//
// CI size: 10 kills. Full size (--full): 50 kills.

#include "system_fixture.h"
#include "system_size.h"

#include "framework/macro_guid_text.h"
#include "tools/kvprobe/probe_macros.h"
#include "tools/kvprobe/tree_fetch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <thread>

namespace kv::system_test {
namespace {

using probe::NodeMap;
using probe::Reply;

// Every macro that exists on the server, as the client's acknowledged requests leave them.
class Model {
public:
    void Store(const MacroGuid& id, const wire::MacroNode& node) {
        // A menu that lists a macro another menu lists takes it over (a move).
        for (const MacroGuid& child : node.children) {
            for (auto& [otherId, other] : nodes_) {
                if (!(otherId == id)) {
                    std::erase(other.children, child);
                }
            }
        }
        // Replaces the node outright, so an edit, a new node and the menu side of a move all take
        // this one path.
        nodes_[id] = node;
    }

    // Removes `id` from its parent's child list, then erases `id` and its whole subtree with an
    // explicit stack instead of recursion. For example, deleting menu M that lists texts a and b
    // erases M, then b, then a. Child identifiers that the model does not hold are skipped.
    void Delete(const MacroGuid& id) {
        if (const std::optional<MacroGuid> parent = ParentOf(id)) {
            std::erase(nodes_[*parent].children, id);
        }
        // The stack starts with `id` itself, so the deleted node is erased along with everything
        // below it.
        std::vector<MacroGuid> pending{id};
        while (!pending.empty()) {
            const MacroGuid next = pending.back();
            pending.pop_back();
            const auto found = nodes_.find(next);
            if (found != nodes_.end()) {
                pending.insert(pending.end(), found->second.children.begin(), found->second.children.end());
                nodes_.erase(found);
            }
        }
    }

    // Linear scan over every node that returns the first menu listing `id`. Store strips a child
    // from every other list, so a node stored through Store has at most one such menu. The root
    // and unlisted texts give nullopt.
    std::optional<MacroGuid> ParentOf(const MacroGuid& id) const {
        for (const auto& [menuId, menu] : nodes_) {
            if (std::find(menu.children.begin(), menu.children.end(), id) != menu.children.end()) {
                return menuId;
            }
        }
        return std::nullopt;
    }

    const NodeMap& Nodes() const noexcept { return nodes_; }

private:
    NodeMap nodes_;
};

// One changing request: what it sends and what it does to the model when it succeeds.
struct Change {
    // A label for this request, used only in failure messages and in the final FAIL text.
    std::string what;
    MacroGuid id;
    // Its presence chooses both the request that Send makes and the model operation that ApplyTo
    // performs.
    std::optional<wire::MacroNode> node; // StoreMacro; DeleteMacro without

    void ApplyTo(Model& model) const {
        if (node) {
            model.Store(id, *node);
        } else {
            model.Delete(id);
        }
    }
};

// Runs the client's changes until the server goes away. `acknowledged` counts changes answered 200;
// `pending` is the change whose reply never came.
class Writer {
public:
    // The model and the random engine are references shared with the test, so each round's writer
    // continues the model that the previous rounds left behind.
    Writer(probe::ProbeClient& client, Model& model, std::mt19937& random)
        : client_(client), model_(model), random_(random) {}

    // Set just before each request and reset only after a 200 reply. When the server dies
    // mid-request, it still names the change whose outcome is unknown. Lock and unlock requests
    // never set it.
    std::optional<Change> pending;
    // Incremented under `mutex` even though it is atomic, so the killer's predicate cannot miss a
    // notification between its check and its wait.
    std::atomic<size_t> acknowledged{0};
    // Stays empty when the connection merely ends, which is the expected result of the kill.
    std::string failure;   // a reply that is neither 200 nor the end of the connection
    bool finished = false; // Run has returned
    std::mutex mutex;
    std::condition_variable progressed;

    // Loops until Step fails. It then sets `finished` and notifies, so a killer still waiting for
    // `target` acknowledgements wakes at once instead of waiting out its 60 s bound.
    void Run() {
        while (Step()) {
        }
        {
            const std::lock_guard lock(mutex);
            finished = true;
        }
        progressed.notify_all();
    }

private:
    // False once the server is gone (or answered wrongly).
    bool Step() {
        // Only macros in the common tree: a macro no menu lists stays in the writer's personal storage.
        std::vector<MacroGuid> menus;
        // Walks the tree from the root (the all-default identifier) as the model holds it, sorting
        // each reachable node into menus or texts. Texts created but never listed are not reached,
        // so they are never picked.
        std::vector<MacroGuid> listedTexts;
        std::vector<MacroGuid> pendingIds{MacroGuid{}};
        while (!pendingIds.empty()) {
            const MacroGuid id = pendingIds.back();
            pendingIds.pop_back();
            // at() throws if a menu lists a child the model does not hold.
            const wire::MacroNode& node = model_.Nodes().at(id);
            if (node.kind == wire::kMenuKind) {
                menus.push_back(id);
                pendingIds.insert(pendingIds.end(), node.children.begin(), node.children.end());
            } else {
                listedTexts.push_back(id);
            }
        }
        // A single draw from 0–99 picks the action: below 35 a new text, 35–59 an edit, 60–74 a
        // move, 75–91 a delete, 92 and up a new menu. A move that cannot happen falls through to
        // the delete branch, and a new text is forced when no text is listed.
        const int pick = std::uniform_int_distribution<int>(0, 99)(random_);
        const MacroGuid menu = menus[Index(menus.size())];
        if (listedTexts.empty() || pick < 35) {
            // Two requests: the text is stored unlisted, then the menu is rewritten to list it.
            // Only the menu is locked because the new text is not yet shared.
            const MacroGuid text = NewId();
            return Locked({menu}, [&] {
                return Send({"new text", text, probe::TextNode(text, "t", Text())}) &&
                       Send({"list the new text", menu, WithChild(menu, text)});
            });
        }
        const MacroGuid text = listedTexts[Index(listedTexts.size())];
        // Safe to dereference, because every text in listedTexts was reached through a menu's
        // children.
        const MacroGuid parent = *model_.ParentOf(text);
        if (pick < 60) {
            return Locked({text}, [&] { return Send({"edit", text, probe::TextNode(text, "t", Text())}); });
        }
        if (pick < 75 && menus.size() > 1) {
            MacroGuid target = menus[Index(menus.size())];
            if (target == parent) {
                target = menus[(Index(menus.size()) + 1) % menus.size()];
            }
            if (!(target == parent)) {
                return Locked({parent, target}, [&] {
                    // One StoreMacro lists the text under the target. When ApplyTo stores this,
                    // Model::Store removes the text from its old parent, so the move is a single
                    // request. Both menus are locked.
                    return Send({"move", target, WithChild(target, text)});
                });
            }
        }
        if (pick < 92) {
            // Deleting a text locks its parent menu rather than the text itself.
            return Locked({parent}, [&] { return Send({"delete", text, std::nullopt}); });
        }
        // A new menu is stored first and then listed under the root, which is the only node
        // locked.
        const MacroGuid newMenu = NewId();
        const MacroGuid root{};
        return Locked({root}, [&] {
            return Send({"new menu", newMenu, probe::MenuNode(newMenu, "m")}) &&
                   Send({"list the new menu", root, WithChild(root, newMenu)});
        });
    }

    // Uniform over [0, count − 1]; count must be at least 1.
    size_t Index(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random_); }

    // A random number plus 0–199 padding characters, so stored record sizes vary from one write to
    // the next.
    std::string Text() { return "text " + std::to_string(random_()) + std::string(Index(200), 'x'); }

    // Copies the menu as the model holds it (the acknowledged state) and appends the child, so any
    // other children are resent unchanged.
    wire::MacroNode WithChild(const MacroGuid& menu, const MacroGuid& child) const {
        wire::MacroNode node = model_.Nodes().at(menu);
        node.children.push_back(child);
        return node;
    }

    // Locks in the given order, runs the body, then unlocks. Any non-200 reply or lost connection
    // returns false at that point, leaving the remaining steps undone; Run then ends the round.
    template <class Body> bool Locked(std::vector<MacroGuid> locks, Body body) {
        for (const MacroGuid& id : locks) {
            if (!Expect200(client_.LockMacro(id), "LockMacro")) {
                return false;
            }
        }
        if (!body()) {
            return false;
        }
        for (const MacroGuid& id : locks) {
            if (!Expect200(client_.UnlockMacro(id), "UnlockMacro")) {
                return false;
            }
        }
        return true;
    }

    // The order matters. `pending` is set before the request, and the model changes only after a
    // 200 reply. `pending` is cleared before `acknowledged` grows, so a kill anywhere in this
    // request leaves either `pending` set or the change already counted and in the model.
    bool Send(const Change& change) {
        pending = change;
        const Reply reply =
            change.node ? client_.StoreMacro(change.id, *change.node) : client_.DeleteMacro(change.id);
        if (!Expect200(reply, change.what)) {
            return false;
        }
        change.ApplyTo(model_);
        pending.reset();
        {
            const std::lock_guard lock(mutex);
            ++acknowledged;
        }
        progressed.notify_all();
        return true;
    }

    // A reply without a packet (the connection ended) returns false silently. One with a packet
    // but a status other than 200 is recorded in `failure`, which fails the round.
    bool Expect200(const Reply& reply, const std::string& what) {
        if (reply.Ok()) {
            return true;
        }
        if (reply.HasPacket()) {
            failure = what + " answered " + reply.Describe();
        }
        return false;
    }

    probe::ProbeClient& client_;
    Model& model_;
    std::mt19937& random_;
};

// What the server holds for every identifier of `model` and of `other`: the node, or nothing (401).
NodeMap Observe(probe::ProbeClient& client, const NodeMap& model, const NodeMap& other) {
    // Queries every identifier in either map. An identifier present in both is simply fetched
    // twice, and the second result overwrites the first with the same key.
    NodeMap observed;
    std::vector<MacroGuid> ids;
    for (const NodeMap* map : {&model, &other}) {
        for (const auto& entry : *map) {
            ids.push_back(entry.first);
        }
    }
    for (const MacroGuid& id : ids) {
        const Reply reply = client.GetMacro(id);
        // A macro body records the node; a 401 means the macro is absent and is left out. Any
        // other reply throws, because it is neither outcome.
        if (const std::optional<wire::MacroBody> body = probe::MacroOf(reply)) {
            observed[id] = body->node;
        } else if (!reply.IsStatus(401)) {
            throw std::runtime_error("GetMacro " + GuidText(id) + " answered " + reply.Describe());
        }
    }
    return observed;
}

// Lists identifiers missing from `observed`, ones present with a different node, and ones observed
// but not expected, one per line. An empty result means the two maps are equal.
std::string Differences(const NodeMap& expected, const NodeMap& observed) {
    std::string text;
    for (const auto& [id, node] : expected) {
        const auto found = observed.find(id);
        if (found == observed.end()) {
            text += "  missing " + GuidText(id) + "\n";
        } else if (!(found->second == node)) {
            text += "  different " + GuidText(id) + "\n";
        }
    }
    for (const auto& entry : observed) {
        if (!expected.contains(entry.first)) {
            text += "  unexpected " + GuidText(entry.first) + "\n";
        }
    }
    return text;
}

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string, so
// absent side files add nothing.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CrashSafety : public ::testing::Test {
protected:
    void SetUp() override { KV_REQUIRE_SERVE(); }
};

TEST_F(CrashSafety, AcknowledgedChangesSurviveSigkill) {
    const size_t kills = SizeOf<size_t>(10, 50);
    // The seed is drawn fresh on each run and printed next to the kill count.
    const unsigned seed = std::random_device{}();
    std::printf("%zu kills, seed %u\n", kills, seed);
    std::mt19937 random(seed);

    SystemServer server({"--failure-delay-seconds", "0.05"});
    server.Start();
    // Bob's password is changed before any kill. The final login in each round therefore checks
    // that the changed password survives, and the leak check at the end also searches for this new
    // password.
    const std::string bobsNewPassword = "Bob-Changed-Plain-Secret-5150";
    {
        Session bob = server.LogIn("bob");
        ExpectStatus(bob->ChangePassword(User("bob").password, bobsNewPassword), 200,
                     "bob's password change");
        bob->Logout();
    }

    Model model;
    {
        Session alice = server.LogIn("alice");
        const std::optional<wire::MacroBody> root = probe::MacroOf(alice->GetMacro(MacroGuid{}));
        ASSERT_TRUE(root);
        // The model starts from the root exactly as the server returns it, so the first comparison
        // has a common baseline.
        model.Store(MacroGuid{}, root->node);
        alice->Logout();
    }

    size_t acknowledgedInAll = 0;
    size_t pendingWentThrough = 0;
    size_t pendingAbsent = 0;
    for (size_t round = 0; round < kills; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Session alice = server.LogIn("alice");
        // Every round uses a new session and writer but the same model, so the rounds build on one
        // another's acknowledged state.
        Writer writer(*alice, model, random);
        // Kill after 1–25 acknowledged changes, then 0–4000 µs more. For example, target 7 with
        // extra 1200 µs kills 1.2 ms after the seventh 200 reply.
        const size_t target = std::uniform_int_distribution<size_t>(1, 25)(random);
        const auto extra = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 4000)(random));
        // The pid is read before the writer starts, because the server is restarted later in the
        // round.
        const pid_t pid = server.Process().Pid();
        // The killer waits for `target` acknowledged changes (bounded), then a random fraction of a
        // request's time, so that the kill falls anywhere in the next request.
        std::thread killer([&] {
            {
                std::unique_lock lock(writer.mutex);
                // The predicate also accepts `finished`, so a writer that stopped early does not
                // hold the killer for 60 s. The wait is bounded in case neither condition ever
                // arrives.
                writer.progressed.wait_for(lock, std::chrono::seconds(60),
                                           [&] { return writer.acknowledged >= target || writer.finished; });
            }
            std::this_thread::sleep_for(extra);
            ::kill(pid, SIGKILL);
        });
        // The writer runs on the test thread until its connection dies, so it is the kill that
        // ends it.
        writer.Run();
        killer.join();
        server.Process().Kill();
        // The server must have died from the SIGKILL, not from an exit or crash of its own before
        // it.
        ASSERT_EQ(server.Process().Ending(), "signal 9") << "the server ended otherwise:\n"
                                                         << server.Process().Log();
        ASSERT_EQ(writer.failure, "");
        acknowledgedInAll += writer.acknowledged;

        // The consistency check runs while the server is down, on the files exactly as the kill
        // left them.
        const CommandResult check = RunKvserver({"--db", server.DatabasePath(), "check"});
        ASSERT_EQ(check.exitStatus, 0) << check.output;

        server.Start();
        Session reader = server.LogIn("alice");
        // The second candidate state is the acknowledged model with the pending change applied.
        Model after = model;
        if (writer.pending) {
            writer.pending->ApplyTo(after);
        }
        // Asks about the identifiers of both candidates, so a pending new node, edit or delete
        // shows up either way.
        const NodeMap observed = Observe(*reader, model.Nodes(), after.Nodes());
        // The first branch is the acknowledged state, counted as absent only when a request was
        // under way. The second is that state plus the pending change, which becomes the model for
        // later rounds. Anything else fails the round and prints the differences from the
        // acknowledged state.
        if (observed == model.Nodes()) {
            pendingAbsent += writer.pending ? 1 : 0;
        } else if (writer.pending && observed == after.Nodes()) {
            model = after;
            ++pendingWentThrough;
        } else {
            FAIL() << "after the kill the server holds neither the acknowledged state"
                   << (writer.pending ? " nor that state with \"" + writer.pending->what + "\"" : "") << ":\n"
                   << Differences(model.Nodes(), observed);
        }
        // The whole tree as a client fetches it agrees with the model.
        NodeMap tree;
        std::string error;
        // Each node reachable from the root must equal the model's node. Model nodes that are not
        // reachable (unlisted texts) are not required here.
        ASSERT_TRUE(probe::FetchTree(*reader, MacroGuid{}, tree, error)) << error;
        for (const auto& [id, node] : tree) {
            ASSERT_TRUE(model.Nodes().contains(id) && model.Nodes().at(id) == node) << GuidText(id);
        }
        reader->Logout();
        // Users and their passwords survive.
        server.LogIn("bob", "127.0.0.2", bobsNewPassword)->Logout();
    }
    // "none" counts the rounds in which no request was under way when the kill landed.
    std::printf("%zu changes acknowledged in all; the request under way at the kill: went through %zu times, "
                "absent %zu times, none %zu times; %zu macros at the end\n",
                acknowledgedInAll, pendingWentThrough, pendingAbsent,
                kills - pendingWentThrough - pendingAbsent, model.Nodes().size());
    // Each round waits for at least one acknowledgement unless the writer stopped first, so more
    // acknowledgements than kills shows the writes really happened between kills.
    EXPECT_GT(acknowledgedInAll, kills) << "the kills came before the writes";

    // After the last round the server is stopped normally and must exit with 0, and the database
    // is checked once more.
    ASSERT_EQ(server.Process().Stop(), 0) << server.Process().Log();
    const CommandResult check = RunKvserver({"--db", server.DatabasePath(), "check"});
    EXPECT_EQ(check.exitStatus, 0) << check.output;
    // No password in any file of the database, nor in the log.
    std::string bytes = server.Process().Log();
    // The log, the database file and any of its side files with these suffixes, concatenated into
    // one buffer.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        bytes += FileBytes(server.DatabasePath() + suffix);
    }
    // More than 4096 bytes shows the files were actually read, so the password search below is not
    // over an empty buffer.
    ASSERT_GT(bytes.size(), 4096u);
    // Carol never logs in during this test; her password is searched for as well.
    for (const std::string& password :
         {User("alice").password, User("bob").password, bobsNewPassword, User("carol").password}) {
        EXPECT_EQ(bytes.find(password), std::string::npos) << "the database or log holds a password";
    }
}

} // namespace
} // namespace kv::system_test
