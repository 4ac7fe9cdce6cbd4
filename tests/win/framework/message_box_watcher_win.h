#pragma once
// Closes the next message box of this process from a second thread, after noting what it showed,
// so that tests can let code show a box without a person in front of the screen.

#include <windows.h>

#include <optional>
#include <string>
#include <thread>

namespace kv_test {

struct SeenMessageBox {
    std::string text;
    std::string caption;
    DWORD helpContext = 0;
    bool hasIcon = false;
};

// The visible message box of process `processId` (a dialog with the message text control), or null.
HWND FindMessageBox(DWORD processId);
// What `box` shows.
SeenMessageBox ReadMessageBox(HWND box);

class MessageBoxCloser {
public:
    // Waits up to `timeoutMs` for a message box of this process and presses `button` in it.
    explicit MessageBoxCloser(int button, DWORD timeoutMs = 10000);
    ~MessageBoxCloser();
    MessageBoxCloser(const MessageBoxCloser&) = delete;
    MessageBoxCloser& operator=(const MessageBoxCloser&) = delete;

    // Waits for the watcher; the box it closed, or nullopt when none appeared in time.
    std::optional<SeenMessageBox> Result();

private:
    std::thread m_thread;
    std::optional<SeenMessageBox> m_seen;
};

} // namespace kv_test
