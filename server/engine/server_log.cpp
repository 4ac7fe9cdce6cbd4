/*
 * Keeps one process-wide log sink, writes each line to it or else to stderr with a "kvserver: "
 * prefix, and escapes peer text for those lines.
 */
#include "server/engine/server_log.h"

#include <cstdio>

namespace kv::server {

namespace {

// A function-local static, created on first use.
LogSink& Sink() {
    static LogSink sink;
    return sink;
}

} // namespace

LogSink SetLogSink(LogSink sink) {
    LogSink previous = std::move(Sink());
    Sink() = std::move(sink);
    return previous;
}

void LogLine(std::string_view line) {
    if (Sink()) {
        Sink()(line);
        return;
    }
    // The precision argument bounds the output, since a string_view need not end in a null.
    std::fprintf(stderr, "kvserver: %.*s\n", static_cast<int>(line.size()), line.data());
}

std::string EscapePeerText(std::string_view text, size_t limit) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string escaped;
    const std::string_view shown = text.substr(0, limit);
    for (const char c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        // Example: a"b becomes a\x22b, and abc with limit 2 becomes ab...
        if (byte >= 0x20 && byte < 0x7f && c != '"' && c != '\\') {
            escaped.push_back(c);
        } else {
            escaped += "\\x";
            escaped.push_back(kHex[byte >> 4]);
            escaped.push_back(kHex[byte & 0xf]);
        }
    }
    if (shown.size() < text.size()) {
        escaped += "...";
    }
    return escaped;
}

} // namespace kv::server
