#pragma once
// What the main window is given by the application: the macros, the stores, the worker and the
// switches of the start. The main window owns none of it.

#include <functional>

#include "shell/version_resource.h"

namespace kv {

class BackgroundWorker;
class RelayWindow;
struct LocalMacros;
class IFileSystem;

struct MainWindowServices {
    LocalMacros* macros = nullptr;
    IFileSystem* files = nullptr;
    BackgroundWorker* worker = nullptr;
    // The relay window forwards to the main window while it runs.
    RelayWindow* relay = nullptr;
    // Saves settings and macro data (nothing in tutorial mode); false when something was not stored.
    std::function<bool()> saveAll;
    // Writes or removes the autostart entry.
    std::function<bool(bool on)> writeAutostart;
    ProgramVersion version;
    bool noTray = false;
    bool tutorial = false;
};

} // namespace kv
