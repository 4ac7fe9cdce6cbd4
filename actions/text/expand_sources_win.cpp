/*
 * Supplies text expansion with what it reads from the system: the local time through the C
 * runtime, a disk file's contents through Win32 reads capped at kMaxFileVariableBytes, and the
 * user locale's currency symbol.
 */
#include "actions/text/expand_sources_win.h"

#include "framework/win/handle_win.h"

#include <windows.h>

#include <ctime>

namespace kv {

std::optional<std::tm> WinExpandSources::LocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Either failure gives nullopt, and $(Time:...) then expands to nothing.
    if (now == static_cast<std::time_t>(-1) || localtime_s(&local, &now) != 0) {
        return std::nullopt;
    }
    return local;
}

std::string WinExpandSources::FileContents(const std::string& path) {
    if (path.empty() || path.rfind("\\\\.\\", 0) == 0) {
        return {}; // the device namespace
    }
    const UniqueFileHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file || ::GetFileType(file.get()) != FILE_TYPE_DISK) {
        return {};
    }
    std::string contents;
    char buffer[64 * 1024];
    // Reads in 64 KiB chunks until end of file, a failed read or the cap; the last request shrinks
    // so the contents never pass 1 MiB.
    while (contents.size() < kMaxFileVariableBytes) {
        const DWORD wanted =
            static_cast<DWORD>(std::min(sizeof buffer, kMaxFileVariableBytes - contents.size()));
        DWORD read = 0;
        if (!::ReadFile(file.get(), buffer, wanted, &read, nullptr) || read == 0) {
            break;
        }
        contents.append(buffer, read);
    }
    return contents;
}

std::string WinExpandSources::CurrencySymbol() {
    char symbol[16] = {};
    const int length = ::GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SCURRENCY, symbol, sizeof symbol);
    // The returned length counts the terminating null, so 2 means one character; 0 (failure) and 1
    // give an empty string.
    return length > 1 ? std::string(symbol, static_cast<std::size_t>(length - 1)) : std::string();
}

} // namespace kv
