/*
 * An in-memory file seam and registry value for tests, in which every call that changes something
 * first asks the shared fault plan whether it may take effect. WriteAtomically builds the data in
 * a temporary entry, one chunk of the write call size at a time. It then counts a flush and a
 * replace before moving that entry to the target path, so a plan can fail or stop the write at any
 * of those steps. Reads, existence checks and folder creation never consult the plan, and deleting
 * something absent succeeds without counting a call.
 */
#include "memory_file_system.h"

#include <algorithm>
#include <cctype>

namespace kv {

// The call is counted before the mode is checked. With Fail at 3, only the third call is refused
// and the fourth passes again; with Stop at 3, the third call and every later one are refused.
bool FaultPlan::Allow() noexcept {
    ++calls;
    switch (mode) {
    case Mode::None:
        return true;
    case Mode::Fail:
        return calls != at;
    case Mode::Stop:
        return calls < at;
    }
    return true;
}

namespace {
bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}
std::string_view FolderOf(std::string_view path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}
} // namespace

bool MemoryFileSystem::WriteAtomically(const std::string& path, std::span<const uint8_t> bytes) {
    // Named as the real file system names them, so that what a stopped save leaves looks the same.
    const std::string temporary = TemporaryPathOf(path, 0, nextTemporary_++);
    std::vector<uint8_t>& written = files[temporary];
    // The `offset == 0` clause makes an empty write still take one write call, and the break below
    // ends that single pass. For example, 2500 bytes at the default size of 1024 take three calls,
    // of 1024, 1024 and 452 bytes.
    for (size_t offset = 0; offset < bytes.size() || offset == 0; offset += writeCallSize_) {
        if (!plan_.Allow()) {
            // A stopped plan stands for a dead process, so the partly written temporary entry
            // stays behind as a leftover; a plain failure removes it.
            if (!plan_.Stopped()) {
                files.erase(temporary);
            }
            return false;
        }
        const size_t size = std::min(writeCallSize_, bytes.size() - offset);
        written.insert(written.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                       bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
        if (bytes.empty()) {
            break;
        }
    }
    // Flush, then the replace.
    for (int step = 0; step < 2; ++step) {
        if (!plan_.Allow()) {
            if (!plan_.Stopped()) {
                files.erase(temporary);
            }
            return false;
        }
    }
    // The target changes only here, after all write calls, the flush and the replace were allowed,
    // so a refused write leaves the old content of `path` as it was.
    files[path] = std::move(files[temporary]);
    files.erase(temporary);
    return true;
}

std::optional<std::vector<uint8_t>> MemoryFileSystem::ReadAll(const std::string& path) {
    const auto found = files.find(path);
    if (found == files.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool MemoryFileSystem::Delete(const std::string& path) {
    if (files.count(path) == 0) {
        return true;
    }
    if (!plan_.Allow()) {
        return false;
    }
    files.erase(path);
    return true;
}

bool MemoryFileSystem::Exists(const std::string& path) {
    return files.count(path) != 0;
}

bool MemoryFileSystem::Rename(const std::string& from, const std::string& to) {
    if (files.count(from) == 0 || files.count(to) != 0 || !plan_.Allow()) {
        return false;
    }
    files[to] = std::move(files[from]);
    files.erase(from);
    return true;
}

bool MemoryFileSystem::CreateFolder(const std::string& path) {
    if (std::find(folders.begin(), folders.end(), path) == folders.end()) {
        folders.push_back(path);
    }
    return true;
}

std::vector<std::string> MemoryFileSystem::ListFiles(const std::string& folder, std::string_view prefix,
                                                     std::string_view suffix) {
    std::vector<std::string> names;
    std::string_view wanted = folder;
    while (!wanted.empty() && (wanted.back() == '\\' || wanted.back() == '/')) {
        wanted.remove_suffix(1);
    }
    for (const auto& [path, bytes] : files) {
        if (FolderOf(path) != wanted) {
            continue;
        }
        // The name starts one character past the trimmed folder. Because of that trim, "dir\\" and
        // "dir" list the same files. Prefix and suffix compare without case.
        const std::string_view name = std::string_view(path).substr(wanted.size() + 1);
        if (name.size() >= prefix.size() + suffix.size() &&
            EqualNoCase(name.substr(0, prefix.size()), prefix) &&
            EqualNoCase(name.substr(name.size() - suffix.size()), suffix)) {
            names.emplace_back(name);
        }
    }
    return names;
}

bool MemoryMacroDataValue::Write(std::span<const uint8_t> bytes) {
    if (!plan_.Allow()) {
        return false;
    }
    value.emplace(bytes.begin(), bytes.end());
    return true;
}

bool MemoryMacroDataValue::Delete() {
    if (!value) {
        return true;
    }
    if (!plan_.Allow()) {
        return false;
    }
    value.reset();
    return true;
}

} // namespace kv
