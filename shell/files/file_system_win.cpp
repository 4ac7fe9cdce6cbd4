/*
 * Implements the file seam on Win32 ANSI calls. WriteAtomically creates a temporary file named
 * from the process id and a counter shared by all instances, writes it in calls of writeCallSize_
 * bytes, flushes it, and moves it over the target; if any step fails it deletes the temporary
 * file. ReadAll refuses files over kMaxReadFileSize and reads in 1 MiB calls. Failures come back
 * as false or as an empty result, never as an error code.
 */
#include "shell/files/file_system_win.h"

#include <algorithm>
#include <cctype>

#include "framework/win/handle_win.h"

namespace kv {

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// A write that takes fewer bytes than asked for counts as failure and is not retried; 100 KiB with
// a call size of 64 KiB goes out as 65536 and then 37864 bytes.
bool WriteAll(HANDLE file, std::span<const uint8_t> bytes, size_t callSize) {
    while (!bytes.empty()) {
        const auto size = static_cast<DWORD>(std::min(bytes.size(), callSize));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), size, &written, nullptr) || written != size) {
            return false;
        }
        bytes = bytes.subspan(size);
    }
    return true;
}

} // namespace

bool WindowsFileSystem::WriteAtomically(const std::string& path, std::span<const uint8_t> bytes) {
    // InterlockedIncrement gives each concurrent write its own count; with the process id this
    // keeps the temporary names of threads and processes apart.
    static LONG counter = 0;
    const std::string temporary = TemporaryPathOf(path, ::GetCurrentProcessId(),
                                                  static_cast<uint32_t>(::InterlockedIncrement(&counter)));
    {
        // CREATE_NEW fails if a file of that name already exists, so a leftover temporary is never
        // reused; share mode 0 keeps others out while it is written.
        UniqueFileHandle file(::CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            return false;
        }
        // A call size of 0 would make WriteAll write zero bytes forever without moving on; 1 is
        // used instead.
        if (!WriteAll(file.get(), bytes, writeCallSize_ == 0 ? 1 : writeCallSize_) ||
            !::FlushFileBuffers(file.get())) {
            // The handle is closed before the delete, since the file was opened with no sharing.
            file.reset();
            ::DeleteFileA(temporary.c_str());
            return false;
        }
    }
    // The handle was closed when the block ended, which the move needs. REPLACE_EXISTING swaps the
    // target in one step, and WRITE_THROUGH returns only once the move is on disk.
    if (!::MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ::DeleteFileA(temporary.c_str());
        return false;
    }
    return true;
}

std::optional<std::vector<uint8_t>> WindowsFileSystem::ReadAll(const std::string& path) {
    UniqueFileHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return std::nullopt;
    }
    LARGE_INTEGER size{};
    // Sizes are checked before the buffer is allocated, so a huge file never causes the
    // allocation.
    if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 ||
        static_cast<uint64_t>(size.QuadPart) > kMaxReadFileSize) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD read = 0;
        const auto want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        // A read that returns 0 before the buffer is full means the file shrank; the result is
        // then nothing, not a partial file.
        if (!::ReadFile(file.get(), bytes.data() + done, want, &read, nullptr) || read == 0) {
            return std::nullopt;
        }
        done += read;
    }
    return bytes;
}

bool WindowsFileSystem::Delete(const std::string& path) {
    if (::DeleteFileA(path.c_str())) {
        return true;
    }
    const DWORD error = ::GetLastError();
    // A missing file or folder counts as deleted; any other error, such as a denied access, is
    // false.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool WindowsFileSystem::Exists(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    // A folder at the path does not count as an existing file.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool WindowsFileSystem::Rename(const std::string& from, const std::string& to) {
    // Without REPLACE_EXISTING the move fails when `to` exists.
    return ::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

bool WindowsFileSystem::CreateFolder(const std::string& path) {
    std::string folder = path;
    // Trailing separators go, but three characters remain, so a root like "C:\" keeps its
    // backslash.
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) {
        folder.pop_back();
    }
    if (folder.empty()) {
        return false;
    }
    const DWORD attributes = ::GetFileAttributesA(folder.c_str());
    // A path that already exists ends the walk: true for a folder, false for a file of that name.
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }
    const size_t slash = folder.find_last_of("\\/");
    // Parents are created first by recursion; "C:\A\B" calls itself with "C:\A\", which becomes
    // "C:\A", then "C:\", which exists.
    if (slash != std::string::npos && slash > 0 && !CreateFolder(folder.substr(0, slash + 1))) {
        return false;
    }
    // ERROR_ALREADY_EXISTS covers a folder that another caller created after the check above.
    return ::CreateDirectoryA(folder.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS;
}

std::vector<std::string> WindowsFileSystem::ListFiles(const std::string& folder, std::string_view prefix,
                                                      std::string_view suffix) {
    std::vector<std::string> names;
    const std::string pattern = JoinPath(folder, std::string(prefix) + "*" + std::string(suffix));
    WIN32_FIND_DATAA found{};
    UniqueFindHandle find(::FindFirstFileA(pattern.c_str(), &found));
    if (!find) {
        return names;
    }
    do {
        const std::string_view name = found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
            name.size() < prefix.size() + suffix.size()) {
            continue;
        }
        // The system's wildcard also matches short names: check the long one.
        if (EqualNoCase(name.substr(0, prefix.size()), prefix) &&
            EqualNoCase(name.substr(name.size() - suffix.size()), suffix)) {
            names.emplace_back(name);
        }
    } while (::FindNextFileA(find.get(), &found));
    return names;
}

} // namespace kv
