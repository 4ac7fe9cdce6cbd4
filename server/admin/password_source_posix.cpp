/*
 * Reads passwords from standard input. When standard input is not a terminal, one line is read
 * without a prompt or confirmation. At a terminal, each prompt goes to standard error and an
 * EchoOff object hides typing for the single read. While echo is off, handlers for four signals
 * restore the saved terminal settings before the signal takes its default effect. The destructor
 * then restores the settings and the previous handlers.
 */
#include "password_source.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <termios.h>
#include <unistd.h>

namespace kv::server {

namespace {

// The terminal's settings while echo is off, for the signal handler that puts them back.
termios g_savedTerminal{};
// A sig_atomic_t flag, because the signal handler reads it.
volatile sig_atomic_t g_echoOff = 0;

// Restores the terminal, then re-raises the signal with the default action, so the process ends as
// it otherwise would have.
void RestoreAndReraise(int signal) {
    if (g_echoOff != 0) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Turns echo off for its lifetime; an interrupt or termination meanwhile restores it first.
class EchoOff {
public:
    EchoOff() {
        // When standard input has no terminal settings, nothing changes and no handlers are
        // installed.
        if (tcgetattr(STDIN_FILENO, &g_savedTerminal) != 0) {
            return;
        }
        struct sigaction action {};
        action.sa_handler = &RestoreAndReraise;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < kSignals.size(); ++i) {
            sigaction(kSignals[i], &action, &previous_[i]);
        }
        termios quiet = g_savedTerminal;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        // ECHONL still echoes the Enter key, so later output starts on a new line.
        quiet.c_lflag |= ECHONL;
        // TCSAFLUSH discards input typed before echo went off.
        g_echoOff = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0 ? 1 : 0;
    }
    ~EchoOff() {
        if (g_echoOff != 0) {
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
            g_echoOff = 0;
            for (size_t i = 0; i < kSignals.size(); ++i) {
                sigaction(kSignals[i], &previous_[i], nullptr);
            }
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    static constexpr std::array<int, 4> kSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    std::array<struct sigaction, 4> previous_{};
};

std::optional<std::string> ReadLine() {
    std::string line;
    // A last line without a line end is still returned; only a read with no characters at all
    // gives none.
    if (!std::getline(std::cin, line) && line.empty()) {
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

class StandardInputPasswordSource : public IPasswordSource {
public:
    std::optional<std::string> ReadPassword(std::string_view prompt, bool confirm,
                                            std::string& error) override {
        if (isatty(STDIN_FILENO) == 0) {
            std::optional<std::string> line = ReadLine();
            if (!line) {
                error = "no password on standard input";
            }
            return line;
        }
        // The prompt is written before echo goes off. The EchoOff object in Prompt is destroyed
        // only after ReadLine has returned its line.
        std::optional<std::string> first = Prompt(prompt);
        if (!first) {
            error = "no password was typed";
            return std::nullopt;
        }
        if (confirm) {
            std::optional<std::string> second = Prompt("Again: ");
            if (!second || *second != *first) {
                error = "the two passwords differ";
                return std::nullopt;
            }
        }
        return first;
    }

private:
    static std::optional<std::string> Prompt(std::string_view prompt) {
        std::cerr << prompt << std::flush;
        EchoOff quiet;
        return ReadLine();
    }
};

} // namespace

std::unique_ptr<IPasswordSource> MakeStandardInputPasswordSource() {
    return std::make_unique<StandardInputPasswordSource>();
}

} // namespace kv::server
