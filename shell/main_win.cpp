// Keyvane.exe: the entry point hands over to the application object's start-up routine.

#include <windows.h>

#include <exception>

#include "shell/resource_library_win.h"
#include "shell/typer_app_win.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    kv::RestrictLibrarySearch();
    kv::CTyperApp app(instance, showCommand);
    try {
        app.InitInstance();
    } catch (const std::exception& error) {
        ::OutputDebugStringA(error.what());
        return 3;
    } catch (...) {
        return 3;
    }
    return app.ExitCode();
}
