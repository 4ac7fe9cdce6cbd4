/*
 * Installs one handler for SIGTERM and SIGINT and keeps the old ones for the destructor. The
 * handler can receive no arguments, so the descriptor it writes to lives in an atomic global,
 * which is -1 while no instance exists.
 */
#include "server/net/shutdown_signals_posix.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace kv::server::net {

namespace {

std::atomic<int> g_stopFd{-1};
struct sigaction g_previousTerm {};
struct sigaction g_previousInt {};

extern "C" void OnShutdownSignal(int) {
    // The handler saves and restores errno, because its write may change errno under the
    // interrupted code.
    const int savedErrno = errno;
    const int fd = g_stopFd.load();
    if (fd >= 0) {
        const unsigned char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

ShutdownSignals::ShutdownSignals(int stopFd) {
    g_stopFd.store(stopFd);
    struct sigaction action {};
    action.sa_handler = OnShutdownSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes most interrupted calls; the socket helpers also retry on EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &g_previousTerm);
    ::sigaction(SIGINT, &action, &g_previousInt);
}

ShutdownSignals::~ShutdownSignals() {
    ::sigaction(SIGTERM, &g_previousTerm, nullptr);
    ::sigaction(SIGINT, &g_previousInt, nullptr);
    g_stopFd.store(-1);
}

} // namespace kv::server::net
