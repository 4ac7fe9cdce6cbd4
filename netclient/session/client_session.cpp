/*
 * Runs one client session with the server. Connect opens the notification socket, whose port goes
 * into the login request, then logs in. The login resolves the server, receives a challenge,
 * answers with a response built from the password digest and the challenge, and learns the
 * personal root's id. After that it fetches the common and then the personal storage root, names
 * them and loads their storage data. Disconnect logs out when connected and always resets the
 * sockets, trees, cache and identity. Secrets (digests, challenge, bodies) are wiped as soon as
 * each is used.
 */
#include "netclient/session/client_session.h"

#include "netclient/session/secure_wipe.h"
#include "netclient/session/session_constants.h"
#include "netclient/wire/change_password.h"
#include "netclient/wire/login_body.h"
#include "netclient/wire/packet_bodies.h"
#include "netclient/wire/password_digest.h"
#include "netclient/wire/status_text.h"

#include "framework/resource_strings.h"
#include "macros/menu_macro.h"

#include <algorithm>

namespace kv::net {

// request_ keeps references to identity_ and status_, which are declared before it and so are
// already constructed here.
ClientSession::ClientSession(const SessionParts& parts)
    : parts_(parts), request_(parts.transport, identity_, status_) {
    identity_.clientBuild = parts.clientBuild;
    identity_.clientVersion = parts.clientVersion;
}

ClientSession::~ClientSession() {
    Disconnect();
}

// Example: a setting of 0 becomes 1000 ms, and a setting of 250 becomes 100000 ms.
uint32_t ClientSession::TimeoutMs() const {
    const uint32_t seconds = std::clamp<uint32_t>(parts_.settings.Server().serverTimeoutSeconds, 1, 100);
    return seconds * 1000;
}

ClientSession::LoginResult ClientSession::LoginFailure() {
    request_.Close();
    identity_.sessionNumber = 0;
    SecureWipe(challenge_);
    // A status code from the server gives the refusal message with the server's text; without one,
    // the generic failure message is shown.
    if (status_.code) {
        return {LoginOutcome::Failed, IDS_NET_LOGIN_REFUSED, LoginRefusalText(status_)};
    }
    return {LoginOutcome::Failed, IDS_NET_LOGIN_FAILED, {}};
}

ClientSession::LoginResult ClientSession::Login() {
    const ServerSettings server = parts_.settings.Server();
    request_.SetTimeout(TimeoutMs());
    // Every attempt starts from a closed connection, a cleared status and no session, because
    // Connect may call Login repeatedly.
    request_.Close();
    status_.Clear();
    identity_.sessionNumber = 0;
    if (!parts_.transport.ResolveServer(server.serverAddress, server.serverPort, TimeoutMs())) {
        return {LoginOutcome::Failed, IDS_NET_LOOKUP_FAILED, {}};
    }
    if (!request_.OpenBare()) {
        return LoginFailure();
    }
    std::optional<wire::Packet> first = request_.Receive();
    // A greeting comes in place of the challenge; the AttachSession request is answered with the
    // challenge, so a second receive follows.
    if (first && first->header.code == wire::CodeOf(wire::ServerCode::Greeting)) {
        // The server knows this address from an earlier session: ask for a new one.
        identity_.sessionNumber = 0;
        if (!request_.Send(wire::CommandCode::AttachSession)) {
            return LoginFailure();
        }
        first = request_.Receive();
    }
    if (!first || first->header.code != wire::CodeOf(wire::ServerCode::Challenge)) {
        return LoginFailure();
    }
    std::optional<wire::Challenge> challenge = wire::ParseChallengeBody(first->body);
    // An all-zero challenge would let whoever chose it replay or precompute responses.
    if (!challenge || std::all_of(challenge->begin(), challenge->end(), [](uint8_t b) { return b == 0; })) {
        return LoginFailure();
    }
    // The session number is taken from the challenge packet's header and used by later packets.
    identity_.sessionNumber = first->header.sessionNumber;
    challenge_ = *challenge;
    SecureWipe(*challenge);

    wire::LoginRequest login;
    login.userName = server.userName;
    login.udpPort = udpPort_;
    {
        std::array<uint8_t, 16> digest = parts_.settings.PasswordDigest();
        WipeOnExit<std::array<uint8_t, 16>> wipeDigest(digest);
        login.response = wire::LoginResponse(digest, challenge_);
    }
    std::optional<std::vector<uint8_t>> body = wire::BuildLoginBody(login);
    SecureWipe(login.response);
    if (!body) {
        return LoginFailure();
    }
    const bool sent = request_.Send(wire::CommandCode::Login, *body);
    SecureWipe(*body);
    if (!sent) {
        return LoginFailure();
    }
    std::optional<wire::Packet> reply = request_.Receive();
    // An accepted reply whose body does not parse as a GUID falls through to the generic failure.
    if (reply && reply->header.code == wire::CodeOf(wire::ServerCode::LoginAccepted)) {
        if (std::optional<MacroGuid> root = wire::ParseGuidBody(reply->body)) {
            personalRootId_ = *root;
            request_.Close();
            return {LoginOutcome::Connected, 0, {}};
        }
    }
    // status_ is filled through request_, which holds it by reference. This outcome makes Connect
    // ask the user for the login again.
    if (reply && reply->header.code == wire::CodeOf(wire::ServerCode::Status) &&
        status_.code == wire::CodeOf(wire::StatusCode::AuthenticationFailed)) {
        request_.Close();
        identity_.sessionNumber = 0;
        SecureWipe(challenge_);
        return {LoginOutcome::AuthenticationFailed, 0, {}};
    }
    return LoginFailure();
}

std::unique_ptr<CRootMacro> ClientSession::FetchStorageRoot(const MacroGuid& id) {
    RequestNodeSource nodes(request_);
    TreeFetch fetch(nodes, cache_);
    std::optional<FetchedTree> tree = fetch.Fetch(id, FetchPlace::StorageRoot, 0, nullptr);
    if (!tree) {
        return nullptr;
    }
    std::unique_ptr<CMacro> macro = tree->Adopt(cache_);
    return std::unique_ptr<CRootMacro>(static_cast<CRootMacro*>(macro.release()));
}

void ClientSession::NameRoots() {
    if (commonRoot_) {
        commonRoot_->name = parts_.strings.Load(IDS_ROOT_COMMON);
    }
    if (personalRoot_) {
        personalRoot_->name = parts_.strings.Load(IDS_ROOT_PERSONAL);
    }
}

bool ClientSession::Connect() {
    if (connected_) {
        return true;
    }
    std::optional<uint16_t> port = parts_.notifications.Open();
    if (!port) {
        parts_.ui.ShowMessage(IDS_NET_SOCKET_FAILED, {});
        parts_.settings.TurnNetworkClientOff();
        Disconnect();
        return false;
    }
    udpPort_ = *port;

    LoginResult login = Login();
    // Repeats the login while the server rejects the credentials, until the user cancels the
    // dialog.
    while (login.outcome == LoginOutcome::AuthenticationFailed) {
        if (!parts_.ui.AskLogin()) {
            Disconnect();
            return false;
        }
        login = Login();
    }
    if (login.outcome != LoginOutcome::Connected) {
        Disconnect();
        parts_.ui.ShowMessage(login.messageId, login.insert);
        return false;
    }
    // Set before fetching, so that a failed fetch below makes Disconnect also log out from the
    // server.
    connected_ = true;
    keepAliveCountdown_ = kKeepAliveTicks;
    queue_.Clear();

    cache_.Clear();
    status_.Clear();
    commonRoot_ = FetchStorageRoot(MacroGuid{});
    if (commonRoot_) {
        // The personal storage is fetched only when the common one arrived; a missing root in
        // either case ends in the same message.
        personalRoot_ = FetchStorageRoot(personalRootId_);
    }
    if (!commonRoot_ || !personalRoot_) {
        parts_.ui.ShowMessage(IDS_NET_TREES_FAILED, {});
        Disconnect();
        return false;
    }
    request_.Close();
    NameRoots();
    LoadStorageData();
    parts_.host.ServerTreesChanged();
    parts_.host.ShowNetworkMenu(true);
    return true;
}

void ClientSession::DropServerTrees() {
    // The host is told about each root before it is destroyed; the personal root goes first.
    for (std::unique_ptr<CRootMacro>* root : {&personalRoot_, &commonRoot_}) {
        if (*root) {
            parts_.host.MacroGoingAway(**root);
            root->reset();
        }
    }
    cache_.Clear();
}

void ClientSession::Disconnect() {
    if (connected_) {
        request_.SetTimeout(TimeoutMs());
        // Logout is best-effort: its status is read but ignored, and the cleanup continues either
        // way.
        if (request_.Open(true) && request_.Send(wire::CommandCode::Logout)) {
            request_.StatusOk();
        }
        request_.Close();
        connected_ = false;
        parts_.events.List(EventStorage::Personal).clear();
        parts_.events.List(EventStorage::Common).clear();
        DropServerTrees();
        parts_.host.ServerTreesChanged();
        parts_.host.ShowNetworkMenu(false);
        snapshot_.reset();
    }
    // Runs whether or not the session was connected, so a Connect that failed part-way also leaves
    // no trees, sockets or challenge behind; a second DropServerTrees finds null roots.
    DropServerTrees();
    parts_.notifications.Close();
    request_.Close();
    queue_.Clear();
    identity_.sessionNumber = 0;
    SecureWipe(challenge_);
    personalRootId_ = MacroGuid{};
}

bool ClientSession::Relogin() {
    parts_.settings.SetPasswordDigest(std::array<uint8_t, 16>{});
    return Connect();
}

bool ClientSession::ChangePassword(const std::array<uint8_t, 16>& newDigest) {
    if (!connected_) {
        return false;
    }
    status_.Clear();
    request_.SetTimeout(TimeoutMs());
    std::array<uint8_t, 16> oldDigest = parts_.settings.PasswordDigest();
    WipeOnExit<std::array<uint8_t, 16>> wipeOld(oldDigest);
    std::array<uint8_t, wire::kChangePasswordBodySize> body =
        wire::BuildChangePasswordBody(oldDigest, newDigest, challenge_);
    WipeOnExit<std::array<uint8_t, wire::kChangePasswordBodySize>> wipeBody(body);
    const bool ok =
        request_.Open(true) && request_.Send(wire::CommandCode::ChangePassword, body) && request_.StatusOk();
    // The stored digest changes only after the server has confirmed the new password.
    if (ok) {
        parts_.settings.SetPasswordDigest(newDigest);
    } else {
        ShowServerError();
    }
    request_.Close();
    return ok;
}

CMacro* ClientSession::FindMacro(const MacroGuid& id) const {
    // Searching the local tree first means a local macro wins over a server macro with the same
    // id.
    if (CMacro* local = parts_.host.LocalRoot().FindByGuid(id)) {
        return local;
    }
    if (!connected_) {
        return nullptr;
    }
    for (CRootMacro* root : {personalRoot_.get(), commonRoot_.get()}) {
        if (root != nullptr) {
            if (CMacro* found = root->FindByGuid(id)) {
                return found;
            }
        }
    }
    return nullptr;
}

bool ClientSession::IsServerMacro(const CMacro& macro) const noexcept {
    // An additional data record is not anyone's child, so the parent walk below could not reach
    // its root; it is matched directly.
    if (RootHoldingRecord(macro) != nullptr) {
        return true;
    }
    for (const CMacro* at = &macro; at != nullptr; at = at->parent) {
        if (at == personalRoot_.get() || at == commonRoot_.get()) {
            return true;
        }
    }
    return false;
}

CRootMacro* ClientSession::RootHoldingRecord(const CMacro& record) const noexcept {
    for (CRootMacro* root : {personalRoot_.get(), commonRoot_.get()}) {
        if (root != nullptr && root->additionalData.get() == &record) {
            return root;
        }
    }
    return nullptr;
}

void ClientSession::ShowServerError() {
    const ServerErrorMessage message = MakeServerError(status_);
    parts_.ui.ShowMessage(message.messageId, message.insert);
}

} // namespace kv::net
