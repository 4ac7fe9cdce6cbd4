// A program killed while it saves: kv_killed_save_probe <path> writes a large file at <path> through
// the program's file system and ends itself the moment the save's temporary file is there, before the
// save can put the file in place or clean up, as a process killed during a save does.
// Exit code 9: killed during the save; 2: the temporary file was not seen before the save ended or in
// 20 seconds; 64: bad arguments.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "shell/files/file_system_win.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        return 64;
    }
    const std::string path = argv[1];
    const size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos) {
        return 64;
    }
    const std::string folder = path.substr(0, slash + 1);
    const std::string prefix = kv::TemporaryNamePrefix(path.substr(slash + 1));

    std::atomic<bool> ended{false};
    std::thread saver([&] {
        try {
            // Large enough that the save takes a while after its temporary file appears.
            const std::vector<uint8_t> bytes(size_t{64} << 20, 0x5A);
            kv::WindowsFileSystem files(4096);
            files.WriteAtomically(path, bytes);
        } catch (...) {
        }
        ended = true;
    });
    kv::WindowsFileSystem look;
    const ULONGLONG start = ::GetTickCount64();
    while (!ended && ::GetTickCount64() - start < 20000) {
        if (!look.ListFiles(folder, prefix, "").empty()) {
            ::TerminateProcess(::GetCurrentProcess(), 9);
        }
        ::Sleep(1);
    }
    saver.join();
    return 2;
}
