/*
 * Parses the serve command's flags into ServeOptions and prints their usage. Each entry of the
 * table from Flags pairs a name and help text with a setter that parses and stores a value and a
 * shower that prints the current one. ParseServeOptions looks up each argument by name and calls
 * its setter, and ServeUsage calls each shower on default options, so one table drives both.
 * Counts are parsed by ParseUnsigned and durations by ParseSeconds.
 */
#include "server/engine/serve_options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <vector>

namespace kv::server {

namespace {

// from_chars takes no sign or spaces, and the whole text must be digits, so "80x", "" and "-1" all
// fail, as does any value above max; value is written only on success.
bool ParseUnsigned(std::string_view text, uint64_t max, uint64_t& value) {
    uint64_t parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size() || parsed > max) {
        return false;
    }
    value = parsed;
    return true;
}

// Seconds, with a fraction allowed ("0.25").
bool ParseSeconds(std::string_view text, std::chrono::milliseconds& value) {
    // The text is copied so that strtod gets a terminated string.
    const std::string copy(text);
    char* end = nullptr;
    const double seconds = std::strtod(copy.c_str(), &end);
    // Values from one millisecond to one year are accepted: "0.0004" is refused, while "0.25"
    // rounds to 250 ms.
    if (copy.empty() || end != copy.c_str() + copy.size() || !std::isfinite(seconds) || seconds < 0.001 ||
        seconds > 365.0 * 24 * 3600) {
        return false;
    }
    value = std::chrono::milliseconds(static_cast<int64_t>(std::llround(seconds * 1000)));
    return true;
}

// One command-line flag: set parses the text into the options and returns false on a bad value,
// and show renders the current value for the usage text.
struct Flag {
    std::string_view name;
    std::string_view help;
    std::function<bool(ServeOptions&, std::string_view)> set;
    std::function<std::string(const ServeOptions&)> show;
};

// group and field are member pointers, so one helper serves any size_t inside any part of
// ServeOptions.
template <class T>
Flag CountFlag(std::string_view name, std::string_view help, T ServeOptions::*group, size_t T::*field,
               uint64_t min = 1) {
    return Flag{name, help,
                [=](ServeOptions& options, std::string_view text) {
                    uint64_t value = 0;
                    // The value is capped at the 32-bit maximum and must be at least min, which
                    // defaults to 1, so "--max-sessions=0" is refused.
                    if (!ParseUnsigned(text, std::numeric_limits<uint32_t>::max(), value) || value < min) {
                        return false;
                    }
                    (options.*group).*field = static_cast<size_t>(value);
                    return true;
                },
                [=](const ServeOptions& options) { return std::to_string((options.*group).*field); }};
}

Flag SecondsFlag(std::string_view name, std::string_view help,
                 std::function<std::chrono::milliseconds&(ServeOptions&)> field) {
    return Flag{
        name, help,
        [=](ServeOptions& options, std::string_view text) { return ParseSeconds(text, field(options)); },
        [=](const ServeOptions& options) {
            // The field accessor needs a mutable ServeOptions, so show works on a copy.
            ServeOptions copy = options;
            const auto ms = field(copy).count();
            // Whole seconds print as integers; 1500 ms prints as 1.500000 through std::to_string
            // of a double.
            return ms % 1000 == 0 ? std::to_string(ms / 1000) : std::to_string(ms / 1000.0);
        }};
}

const std::vector<Flag>& Flags() {
    // The table is built once, on the first call, and its order is the order of the usage text.
    static const std::vector<Flag> flags = [] {
        std::vector<Flag> list;
        list.push_back({"port", "TCP and UDP port; 0 picks a free one",
                        [](ServeOptions& o, std::string_view t) {
                            uint64_t value = 0;
                            // Unlike the counts, the port has no minimum, so 0 is accepted.
                            if (!ParseUnsigned(t, 65535, value)) {
                                return false;
                            }
                            o.port = static_cast<uint16_t>(value);
                            return true;
                        },
                        [](const ServeOptions& o) { return std::to_string(o.port); }});
        list.push_back({"bind", "address to listen on (IPv4 or IPv6)",
                        [](ServeOptions& o, std::string_view t) {
                            // An empty value is stored, but the false return makes the whole parse
                            // fail.
                            o.bind = t;
                            return !t.empty();
                        },
                        [](const ServeOptions& o) { return o.bind; }});
        list.push_back(CountFlag("max-connections", "open connections in all", &ServeOptions::engine,
                                 &EngineLimits::maxConnections));
        list.push_back(CountFlag("max-connections-per-address", "open connections from one address",
                                 &ServeOptions::engine, &EngineLimits::maxConnectionsPerAddress));
        list.push_back(CountFlag("max-sessions", "live sessions in all", &ServeOptions::engine,
                                 &EngineLimits::maxSessions));
        list.push_back(CountFlag("max-sessions-per-user", "live sessions of one user", &ServeOptions::engine,
                                 &EngineLimits::maxSessionsPerUser));
        list.push_back(CountFlag("max-locks-per-session", "locks one session may hold", &ServeOptions::engine,
                                 &EngineLimits::maxLocksPerSession));
        list.push_back(
            SecondsFlag("read-seconds", "time to complete a started packet",
                        [](ServeOptions& o) -> std::chrono::milliseconds& { return o.engine.readLimit; }));
        list.push_back(
            SecondsFlag("idle-seconds", "time a connection may wait between requests",
                        [](ServeOptions& o) -> std::chrono::milliseconds& { return o.engine.idleLimit; }));
        list.push_back(SecondsFlag(
            "session-seconds", "session lifetime without request or keep-alive",
            [](ServeOptions& o) -> std::chrono::milliseconds& { return o.engine.sessionLifetime; }));
        list.push_back(
            SecondsFlag("lock-seconds", "lifetime of a lock not taken again",
                        [](ServeOptions& o) -> std::chrono::milliseconds& { return o.engine.lockLifetime; }));
        list.push_back(
            SecondsFlag("failure-delay-seconds", "pause before answering a failed authentication",
                        [](ServeOptions& o) -> std::chrono::milliseconds& { return o.engine.failureDelay; }));
        list.push_back(SecondsFlag(
            "sweep-seconds", "interval of the sweep of unlisted macros",
            [](ServeOptions& o) -> std::chrono::milliseconds& { return o.engine.sweepInterval; }));
        list.push_back(
            SecondsFlag("write-stall-seconds", "time queued output may make no progress",
                        [](ServeOptions& o) -> std::chrono::milliseconds& { return o.writeStall; }));
        list.push_back({"max-output-bytes", "output queued for one connection",
                        [](ServeOptions& o, std::string_view t) {
                            uint64_t value = 0;
                            // At least one whole packet must fit.
                            if (!ParseUnsigned(t, uint64_t{1} << 32, value) || value < 0x100000 + 64) {
                                return false;
                            }
                            o.maxOutputBytes = static_cast<size_t>(value);
                            return true;
                        },
                        [](const ServeOptions& o) { return std::to_string(o.maxOutputBytes); }});
        return list;
    }();
    return flags;
}

} // namespace

std::optional<ServeOptions> ParseServeOptions(std::span<const std::string> args, std::string& error) {
    ServeOptions options;
    // Options start from their defaults, and a flag given twice keeps its last value.
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view word = args[i];
        if (!word.starts_with("--")) {
            error = "unexpected argument \"" + std::string(word) + "\"";
            return std::nullopt;
        }
        word.remove_prefix(2);
        std::string_view value;
        bool haveValue = false;
        // For example, "--port=0" splits at the first '=' into the name port and the value 0,
        // while "--port=" gives an empty value, which the setter refuses.
        if (const size_t equals = word.find('='); equals != std::string_view::npos) {
            value = word.substr(equals + 1);
            word = word.substr(0, equals);
            haveValue = true;
        }
        const Flag* flag = nullptr;
        for (const Flag& candidate : Flags()) {
            if (candidate.name == word) {
                flag = &candidate;
            }
        }
        if (flag == nullptr) {
            error = "unknown flag --" + std::string(word);
            return std::nullopt;
        }
        if (!haveValue) {
            if (i + 1 >= args.size()) {
                error = "--" + std::string(word) + " needs a value";
                return std::nullopt;
            }
            // The next argument is taken as the value even when it starts with "--", so "--bind
            // --port" sets bind to "--port".
            value = args[++i];
        }
        // The options are returned only if every setter succeeds; on the first failure they are
        // dropped and the error text is set.
        if (!flag->set(options, value)) {
            error = "bad value for --" + std::string(word) + ": \"" + std::string(value) + "\"";
            return std::nullopt;
        }
    }
    return options;
}

std::string ServeUsage() {
    // Default-constructed options supply the defaults that each show prints.
    const ServeOptions defaults;
    std::string usage = "kvserver serve [flags]\n";
    for (const Flag& flag : Flags()) {
        usage += "  --" + std::string(flag.name) + "  " + std::string(flag.help) + " (default " +
                 flag.show(defaults) + ")\n";
    }
    return usage;
}

} // namespace kv::server
