/*
 * Validates received datagram bytes into a frame and turns server notifications into notices;
 * ReadServerNotice runs CheckDatagram first and reads a body only from an accepted frame.
 */
#include "netclient/wire/datagram.h"

#include "netclient/wire/packet_bodies.h"

namespace kv::wire {

DatagramFrame CheckDatagram(std::span<const uint8_t> received) noexcept {
    DatagramFrame frame;
    if (received.size() < kHeaderSize) {
        // The frame still carries its default TooShort fault and an empty body.
        return frame;
    }
    frame.header = DecodeHeader(received.first<kHeaderSize>());
    frame.headerCheck = ValidateHeader(frame.header);
    if (frame.headerCheck != HeaderCheck::Ok) {
        frame.fault = DatagramFault::BadHeader;
        return frame;
    }
    if (frame.header.totalLength > received.size()) {
        frame.fault = DatagramFault::TotalPastReceived;
        return frame;
    }
    frame.fault = DatagramFault::None;
    // The checks above keep the header length within the total and the total within what arrived,
    // so the body span stays inside the received bytes and drops anything past the total.
    frame.body = received.subspan(frame.header.headerLength, frame.header.BodyLength());
    return frame;
}

ServerNotice ReadServerNotice(std::span<const uint8_t> received) noexcept {
    ServerNotice notice;
    const DatagramFrame frame = CheckDatagram(received);
    if (!frame.Accepted()) {
        return notice;
    }
    switch (static_cast<ServerCode>(frame.header.code)) {
    case ServerCode::MacroChanged:
    case ServerCode::MacroDeleted:
        // A body under 16 bytes leaves the notice Ignored.
        if (const std::optional<MacroGuid> guid = ParseGuidBody(frame.body)) {
            notice.kind = frame.header.code == CodeOf(ServerCode::MacroChanged) ? NoticeKind::MacroChanged
                                                                                : NoticeKind::MacroDeleted;
            notice.guid = *guid;
        }
        break;
    case ServerCode::Disconnected:
        // An empty body counts as a plain disconnect, like any first byte other than 0.
        notice.kind =
            !frame.body.empty() && frame.body[0] == 0 ? NoticeKind::Reconnect : NoticeKind::Disconnect;
        break;
    default:
        break;
    }
    return notice;
}

} // namespace kv::wire
