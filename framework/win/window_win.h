#pragma once
// The class library's window: a window of a class registered by the program, tied to its object
// from the first message it receives until WM_NCDESTROY. The object owns the window: destroying the
// object destroys the window. Copies are not allowed.

#include <windows.h>

#include "framework/win/message_map_win.h"

namespace kv {

class CWindow {
public:
    CWindow() = default;
    virtual ~CWindow();
    CWindow(const CWindow&) = delete;
    CWindow& operator=(const CWindow&) = delete;

    // Registers a window class of the program whose windows CWindow objects run (once per name;
    // a class that exists already is fine). Custom controls that dialog templates of the language
    // library name must pass CS_GLOBALCLASS in `style`, because such dialogs create their
    // controls for the library's module.
    static bool RegisterClass(const char* className, UINT style, HCURSOR cursor, HBRUSH background);

    // Creates the window of a class registered with RegisterClass. False when it could not.
    bool Create(const char* className, const char* title, DWORD style, DWORD exStyle, int x, int y, int width,
                int height, HWND parent, HMENU menuOrId = nullptr);
    void Destroy() noexcept;

    HWND Hwnd() const noexcept { return m_hwnd; }

protected:
    // Runs the bound handler, or the default procedure when there is none.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam) const;
    // Called after the window is gone (WM_NCDESTROY) while the object lives; the object may end
    // here. Not called for the window that the object's own destruction ends.
    virtual void OnFinalMessage() {}

    void OnMessage(UINT message, MessageMap::MessageHandler handler) {
        m_messages.OnMessage(message, std::move(handler));
    }
    void OnCommand(UINT id, MessageMap::CommandHandler handler) {
        m_messages.OnCommand(id, std::move(handler));
    }
    void OnCommand(UINT id, UINT code, MessageMap::CommandHandler handler) {
        m_messages.OnCommand(id, code, std::move(handler));
    }
    void OnNotify(UINT id, UINT code, MessageMap::NotifyHandler handler) {
        m_messages.OnNotify(id, code, std::move(handler));
    }

private:
    static LRESULT CALLBACK StaticWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_hwnd = nullptr;
    MessageMap m_messages;
};

} // namespace kv
