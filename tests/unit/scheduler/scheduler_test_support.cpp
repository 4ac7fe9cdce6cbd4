/*
 * Parses the text of the scheduler's .rc string table into a map from numeric id to string, and
 * hands out that text from a static built on first use. Each line is read on its own: leading
 * blanks, a run of digits, then blanks, tabs or commas, then a quoted string. A line without
 * digits at its start or without a quote after them adds nothing.
 */
#include "scheduler_test_support.h"

#include "kv_scheduler_rc_text.h"

#include <cctype>

namespace kv::test {

// Lines are cut at each '\n'. A final line with no newline is still read, and a trailing "\r"
// would only sit after the closing quote.
RcStrings::RcStrings(const std::string& rcText) {
    size_t pos = 0;
    while (pos < rcText.size()) {
        size_t end = rcText.find('\n', pos);
        std::string line = rcText.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? rcText.size() : end + 1;
        size_t i = 0;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        size_t digits = i;
        while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) {
            ++i;
        }
        if (i == digits) {
            continue;
        }
        uint32_t id = static_cast<uint32_t>(std::stoul(line.substr(digits, i - digits)));
        // Commas are skipped too, so both 101 "x" and 101, "x" are read.
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == ',')) {
            ++i;
        }
        if (i >= line.size() || line[i] != '"') {
            continue;
        }
        std::string text;
        // A doubled quote adds one quote and goes on. The first lone quote ends the text, and so
        // does the end of the line if no closing quote is found.
        for (++i; i < line.size(); ++i) {
            if (line[i] == '"') {
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    text += '"';
                    ++i;
                    continue;
                }
                break;
            }
            text += line[i];
        }
        // If an id appears twice, the later line wins.
        strings[id] = text;
    }
}

const std::string& SchedulerRcText() {
    static const std::string text = kSchedulerRcText;
    return text;
}

} // namespace kv::test
