// Fuzzer over datagram checks: an accepted frame lies wholly inside the received bytes where its header
// puts it, and a notice says only what those bytes say.

#include "fuzz_check.h"

#include "netclient/wire/datagram.h"

#include <cstddef>
#include <cstdint>
#include <span>

using kv::wire::DatagramFrame;
using kv::wire::NoticeKind;
using kv::wire::ServerNotice;
using kvfuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> received(data, size);

    // An accepted frame's body is the slice from headerLength to totalLength. For example, with
    // headerLength 24, totalLength 40 and 50 bytes received, the body is 16 bytes at offset 24 and
    // the last 10 bytes are outside it.
    const DatagramFrame frame = kv::wire::CheckDatagram(received);
    if (frame.Accepted()) {
        const kv::wire::PacketHeader& h = frame.header;
        Check(size >= kv::wire::kHeaderSize);
        Check(h.magic == kv::wire::kMagic && h.version <= kv::wire::kProtocolVersion);
        Check(h.headerLength >= kv::wire::kHeaderSize && h.headerLength <= h.totalLength &&
              h.totalLength <= size);
        Check(frame.body.data() == data + h.headerLength);
        Check(frame.body.size() == h.totalLength - h.headerLength);
    } else {
        // A refused frame carries no body.
        Check(frame.body.empty());
    }

    // The notice is read from the raw bytes apart from the frame check, and every kind except
    // Ignored must agree with what the frame says.
    const ServerNotice notice = kv::wire::ReadServerNotice(received);
    switch (notice.kind) {
    case NoticeKind::Ignored:
        break;
    case NoticeKind::MacroChanged:
    case NoticeKind::MacroDeleted: {
        // Both macro notices need a body of at least 16 bytes: 103 means changed, 104 means
        // deleted, and the identifier must be those 16 bytes in order.
        Check(frame.Accepted() && frame.body.size() >= 16);
        Check(frame.header.code == (notice.kind == NoticeKind::MacroChanged ? 103 : 104));
        const auto id = notice.guid.ToBytes();
        for (size_t i = 0; i < id.size(); ++i) {
            Check(id[i] == frame.body[i]);
        }
        break;
    }
    case NoticeKind::Disconnect:
    case NoticeKind::Reconnect:
        Check(frame.Accepted() && frame.header.code == 106);
        // Reconnect exactly when the body's first byte is 0; an empty body or any other first byte
        // gives Disconnect.
        Check((notice.kind == NoticeKind::Reconnect) == (!frame.body.empty() && frame.body[0] == 0));
        break;
    }
    return 0;
}
