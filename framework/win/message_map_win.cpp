/*
 * Keeps handlers in a list in binding order. Dispatch searches that list from the newest entry and
 * stops at the first match, so a later binding for the same key hides every earlier one.
 */
#include "framework/win/message_map_win.h"

#include <utility>

namespace kv {

void MessageMap::OnMessage(UINT message, MessageHandler handler) {
    m_entries.push_back({Kind::Message, message, 0, std::move(handler), {}, {}});
}

void MessageMap::OnCommand(UINT id, CommandHandler handler) {
    m_entries.push_back({Kind::Command, id, 0, {}, std::move(handler), {}});
}

void MessageMap::OnCommand(UINT id, UINT code, CommandHandler handler) {
    m_entries.push_back({Kind::CommandCode, id, code, {}, std::move(handler), {}});
}

void MessageMap::OnNotify(UINT id, UINT code, NotifyHandler handler) {
    m_entries.push_back({Kind::Notify, id, code, {}, {}, std::move(handler)});
}

bool MessageMap::Dispatch(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) const {
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        const Entry& e = *it;
        switch (e.kind) {
        case Kind::Message:
            if (message == e.key) {
                result = e.onMessage(wParam, lParam);
                return true;
            }
            break;
        case Kind::Command:
        case Kind::CommandCode:
            // A Command entry matches any notification code of its id, and a CommandCode entry
            // only its own. Command handlers return nothing, so the message's result is set to
            // zero.
            if (message == WM_COMMAND && LOWORD(wParam) == e.key &&
                (e.kind == Kind::Command || HIWORD(wParam) == e.code)) {
                e.onCommand();
                result = 0;
                return true;
            }
            break;
        case Kind::Notify:
            // A zero lParam is never read as a header, so such a WM_NOTIFY matches no Notify
            // entry.
            if (message == WM_NOTIFY && lParam != 0) {
                NMHDR& header = *reinterpret_cast<NMHDR*>(lParam);
                if (header.idFrom == e.key && header.code == e.code) {
                    result = e.onNotify(header);
                    return true;
                }
            }
            break;
        }
    }
    return false;
}

} // namespace kv
