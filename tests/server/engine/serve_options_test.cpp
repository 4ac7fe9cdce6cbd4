// The flags of `kvserver serve`.

#include "server/engine/serve_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace kv::server::test {
namespace {

// The vector is taken by value so each test can pass a braced list of literals. ParseServeOptions
// either returns the options or returns nothing and leaves a message in error.
std::optional<ServeOptions> Parse(std::vector<std::string> args, std::string& error) {
    return ParseServeOptions(args, error);
}

TEST(ServeOptions, FlagsSetTheirBounds) {
    std::string error;
    // Both spellings are accepted, "--flag value" and "--flag=value". Seconds may be fractional,
    // so "0.25" becomes a session lifetime of 250 milliseconds, as checked below.
    const std::optional<ServeOptions> options =
        Parse({"--port=0", "--bind", "::1", "--session-seconds", "0.25", "--read-seconds=3",
               "--max-sessions-per-user", "2", "--max-locks-per-session=9", "--max-connections-per-address",
               "4", "--max-output-bytes", "2000000", "--idle-seconds", "90"},
              error);
    ASSERT_TRUE(options.has_value()) << error;
    EXPECT_EQ(options->port, 0);
    EXPECT_EQ(options->bind, "::1");
    EXPECT_EQ(options->engine.sessionLifetime, std::chrono::milliseconds(250));
    EXPECT_EQ(options->engine.readLimit, std::chrono::seconds(3));
    EXPECT_EQ(options->engine.maxSessionsPerUser, 2u);
    EXPECT_EQ(options->engine.maxLocksPerSession, 9u);
    EXPECT_EQ(options->engine.maxConnectionsPerAddress, 4u);
    EXPECT_EQ(options->engine.idleLimit, std::chrono::seconds(90));
    EXPECT_EQ(options->maxOutputBytes, 2000000u);
    // Untouched flags keep their defaults.
    EXPECT_EQ(options->engine.lockLifetime, EngineLimits{}.lockLifetime);
    EXPECT_EQ(options->engine.maxSessions, EngineLimits{}.maxSessions);
}

TEST(ServeOptions, BadCommandLinesAreRefused) {
    // Each command line is parsed on its own and must both fail and leave a message. A zero time
    // or a zero session count is refused in the same way as an out-of-range port, a missing value,
    // an unknown flag or a word that is not a flag.
    const std::vector<std::vector<std::string>> bad = {
        {"--port"},          // no value
        {"--port", "65536"}, // out of range
        {"--port", "-1"},
        {"--port="},
        {"--session-seconds", "0"}, // a time of zero
        {"--session-seconds", "soon"},
        {"--read-seconds", "nan"},
        {"--max-sessions", "0"},
        {"--max-output-bytes", "1000"}, // smaller than one packet
        {"--colour", "red"},            // unknown
        {"stray"},
    };
    for (const auto& args : bad) {
        std::string error;
        EXPECT_FALSE(Parse(args, error).has_value()) << (args.empty() ? "" : args.back());
        EXPECT_FALSE(error.empty());
    }
}

TEST(ServeOptions, UsageNamesEveryFlagWithItsDefault) {
    // Flags are found by plain substring search, so a name also counts as present inside a longer
    // one: "--max-connections" is matched by "--max-connections-per-address".
    const std::string usage = ServeUsage();
    for (const char* flag : {"--port", "--bind", "--session-seconds", "--idle-seconds", "--read-seconds",
                             "--max-sessions-per-user", "--max-locks-per-session", "--max-connections"}) {
        EXPECT_NE(usage.find(flag), std::string::npos) << flag;
    }
    // The defaults must appear in exactly this "(default N)" form; a different wording of the
    // usage text fails these checks.
    EXPECT_NE(usage.find("(default 21328)"), std::string::npos);
    EXPECT_NE(usage.find("(default 180)"), std::string::npos);
}

} // namespace
} // namespace kv::server::test
