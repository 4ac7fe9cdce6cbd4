/*
 * Gives the store's private files mode 0600 with POSIX calls, and makes renames and file contents
 * durable with fsync. Each function opens its own descriptor, which FileDescriptor holds so that
 * it closes on every path, including a throw, and each reports failure through Fail with the errno
 * of the failing call.
 */
#include "private_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace kv::server {

namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

// Reads errno, so it is called straight after the call that failed.
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
    throw std::system_error(errno, std::generic_category(), what + " " + path);
}

// Owns one file descriptor.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const noexcept { return fd_; }

private:
    int fd_;
};

// "data/kv.db" gives "data", "/kv.db" gives "/" and "kv.db" gives ".".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

void MakeFileOwnerOnly(const std::string& path) {
    // O_NOFOLLOW makes the open fail when the last part of path is a symbolic link, and the mode
    // applies only when the file is created.
    FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kOwnerOnly));
    if (fd.Get() < 0) {
        Fail("cannot open", path);
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) {
        Fail("cannot inspect", path);
    }
    // 07777 also covers the setuid, setgid and sticky bits; fchmod runs only when the mode differs
    // from 0600.
    if ((info.st_mode & 07777) != kOwnerOnly && ::fchmod(fd.Get(), kOwnerOnly) != 0) {
        Fail("cannot restrict the access of", path);
    }
}

void CreateOwnerOnlyFile(const std::string& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kOwnerOnly));
    if (fd.Get() < 0) {
        Fail("cannot create", path);
    }
    // The umask may have taken bits away, never added them; still make the mode exact.
    if (::fchmod(fd.Get(), kOwnerOnly) != 0) {
        Fail("cannot restrict the access of", path);
    }
}

bool IsOwnerOnly(const std::string& path) {
    struct stat info {};
    // 07177 keeps every bit but the owner's read and write, so 0600 and 0400 pass and 0640 fails;
    // a missing file fails too.
    return ::stat(path.c_str(), &info) == 0 && (info.st_mode & 07177) == 0;
}

void ReplaceFileDurably(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        Fail("cannot rename " + from + " to", to);
    }
    const std::string folder = FolderOf(to);
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Without syncing the folder, a crash could lose the renamed entry even though the file's data
    // were on disk.
    if (fd.Get() < 0 || ::fsync(fd.Get()) != 0) {
        Fail("cannot sync the folder", folder);
    }
}

void SyncFile(const std::string& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0 || ::fsync(fd.Get()) != 0) {
        Fail("cannot sync", path);
    }
}

void RemoveFileIfPresent(const std::string& path) noexcept {
    ::unlink(path.c_str());
}

} // namespace kv::server
