// Fuzzes the fetch of a server tree: the input is everything the server sends on the request connection
// after its greeting (MacroData and Status packets, in any framing). The common root is fetched; when that
// succeeds, its first menu is marked stale and fetched again from the rest of the stream, taking over its
// cached children. Nothing may crash, leak or read out of bounds, and an adopted tree must be consistent.

#include "netclient/session/node_cache.h"
#include "netclient/session/request_connection.h"
#include "netclient/session/tree_fetch.h"
#include "netclient/wire/packet_builder.h"

#include "macros/macro_tree.h"
#include "macros/menu_macro.h"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

constexpr uint16_t kSession = 0x10;

class StreamConnection : public kv::net::IStreamConnection {
public:
    explicit StreamConnection(std::span<const uint8_t>& rest) : rest_(rest) {
        greeting_ = *kv::wire::BuildPacket(kv::wire::ServerCode::Greeting, {kSession, 0, 0});
    }
    bool Send(std::span<const uint8_t>, uint32_t) override { return true; }
    std::optional<size_t> Receive(std::span<uint8_t> buffer, uint32_t) override {
        if (sentGreeting_ < greeting_.size()) {
            const size_t n = std::min(buffer.size(), greeting_.size() - sentGreeting_);
            std::copy_n(greeting_.begin() + static_cast<std::ptrdiff_t>(sentGreeting_), n, buffer.begin());
            sentGreeting_ += n;
            return n;
        }
        if (rest_.empty()) {
            return std::nullopt;
        }
        const size_t n = std::min(buffer.size(), rest_.size());
        std::copy_n(rest_.begin(), n, buffer.begin());
        rest_ = rest_.subspan(n);
        return n;
    }
    void Close(uint32_t) override {}

private:
    std::span<const uint8_t>& rest_;
    std::vector<uint8_t> greeting_;
    size_t sentGreeting_ = 0;
};

class StreamTransport : public kv::net::IServerTransport {
public:
    explicit StreamTransport(std::span<const uint8_t> data) : rest_(data) {}
    bool ResolveServer(const std::string&, uint16_t, uint32_t) override { return true; }
    std::unique_ptr<kv::net::IStreamConnection> Connect(uint32_t) override {
        return std::make_unique<StreamConnection>(rest_);
    }

private:
    std::span<const uint8_t> rest_;
};

// Every macro's parent is the menu that holds it, and the cache names only macros of the tree.
void CheckTree(kv::CMacro& macro, const kv::net::NodeCache& cache) {
    if (cache.Find(macro.guid) != &macro) {
        std::abort();
    }
    if (auto* menu = kv::DynamicDowncast<kv::CMenuMacro>(&macro)) {
        for (const auto& child : menu->children) {
            if (child->parent != menu || child->IsKindOf(&kv::CAdditionalData::classInfo)) {
                std::abort();
            }
            CheckTree(*child, cache);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (kv::RegisterMacroClasses(), true);
    (void)registered;

    StreamTransport transport(std::span<const uint8_t>(data, size));
    kv::net::ClientIdentity identity{kSession, 0, 0};
    kv::net::LastStatus status;
    kv::net::RequestConnection request(transport, identity, status);
    kv::net::RequestNodeSource source(request);
    kv::net::NodeCache cache;

    kv::net::TreeFetch fetch(source, cache);
    std::optional<kv::net::FetchedTree> tree =
        fetch.Fetch(kv::MacroGuid{}, kv::net::FetchPlace::StorageRoot, 0, nullptr);
    if (!tree) {
        return 0;
    }
    std::unique_ptr<kv::CMacro> root = tree->Adopt(cache);
    CheckTree(*root, cache);

    auto* menu = kv::DynamicDowncast<kv::CMenuMacro>(root.get());
    auto first = std::find_if(menu->children.begin(), menu->children.end(), [](const auto& child) {
        return kv::DynamicDowncast<kv::CMenuMacro>(child.get()) != nullptr;
    });
    if (first == menu->children.end()) {
        return 0;
    }
    kv::CMacro& old = **first;
    old.stale = 1;
    kv::net::TreeFetch refetch(source, cache);
    std::optional<kv::net::FetchedTree> again = refetch.Fetch(old.guid, kv::net::FetchPlace::Member, 1, &old);
    if (!again) {
        return 0;
    }
    std::unique_ptr<kv::CMacro> fresh = again->Adopt(cache);
    const size_t index = static_cast<size_t>(first - menu->children.begin());
    cache.ForgetSubtree(old);
    std::unique_ptr<kv::CMacro> taken = menu->RemoveChild(&old);
    menu->InsertChild(index, std::move(fresh));
    taken.reset();
    CheckTree(*root, cache);
    return 0;
}
