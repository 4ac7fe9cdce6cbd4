// A second process for the hotkey tests: it tries to claim a combination, or holds one until told to let
// go. Exit code 0: the claim succeeded; 1: it failed; 2: bad arguments or a timeout.
//   kv_hotkey_probe try <flags> <vk>
//   kv_hotkey_probe hold <flags> <vk> <event name>   (sets "<name>.ready", waits for "<name>.release")

#include <windows.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 4) {
        return 2;
    }
    const std::string mode = argv[1];
    const UINT flags = static_cast<UINT>(std::strtoul(argv[2], nullptr, 0));
    const UINT vk = static_cast<UINT>(std::strtoul(argv[3], nullptr, 0));
    const bool claimed = ::RegisterHotKey(nullptr, 1, flags, vk) != FALSE;
    if (mode == "try") {
        if (claimed) {
            ::UnregisterHotKey(nullptr, 1);
        }
        return claimed ? 0 : 1;
    }
    if (mode != "hold" || argc < 5) {
        return 2;
    }
    const std::string name = argv[4];
    HANDLE ready = ::CreateEventA(nullptr, TRUE, FALSE, (name + ".ready").c_str());
    HANDLE release = ::CreateEventA(nullptr, TRUE, FALSE, (name + ".release").c_str());
    if (ready == nullptr || release == nullptr) {
        return 2;
    }
    ::SetEvent(ready);
    const DWORD waited = ::WaitForSingleObject(release, 30000);
    if (claimed) {
        ::UnregisterHotKey(nullptr, 1);
    }
    ::CloseHandle(ready);
    ::CloseHandle(release);
    if (waited != WAIT_OBJECT_0) {
        return 2;
    }
    return claimed ? 0 : 1;
}
