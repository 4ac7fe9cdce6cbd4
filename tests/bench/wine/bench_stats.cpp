/*
 * Reduces sample lists to their min, median and max and prints them as a fixed-width text table.
 * PrintTable groups rows by measure. The first line of each measure is its baseline, and each
 * later line gets the ratio of its median to the baseline's median.
 */
#include "bench_stats.h"

#include <algorithm>
#include <cstdio>

namespace kv::bench {

namespace {

std::string Number(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Pads to `width` on the left (right-aligned) or on the right; longer text is returned whole,
// which pushes the later columns along.
std::string Pad(const std::string& text, std::size_t width, bool right) {
    if (text.size() >= width) {
        return text;
    }
    const std::string fill(width - text.size(), ' ');
    return right ? fill + text : text + fill;
}

} // namespace

std::optional<Summary> Summarise(const std::vector<double>& values) {
    if (values.empty()) {
        return std::nullopt;
    }
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    Summary summary;
    summary.min = sorted.front();
    summary.max = sorted.back();
    // For an even count the two middle values are averaged: {4, 1, 3, 2} sorts to 1, 2, 3, 4 and
    // gives (2 + 3) / 2 = 2.5.
    summary.median = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    return summary;
}

void PrintTable(std::ostream& out, const std::vector<Measure>& measures) {
    constexpr std::size_t kTitle = 46;
    constexpr std::size_t kProgram = 20;
    constexpr std::size_t kNumber = 10;
    constexpr std::size_t kCount = 5;
    out << Pad("measure", kTitle, false) << Pad("program", kProgram, false) << Pad("n", kCount, true)
        << Pad("min", kNumber, true) << Pad("median", kNumber, true) << Pad("max", kNumber, true)
        << Pad("fail", 6, true) << Pad("mods", 6, true) << Pad("again", 7, true) << Pad("lost", 6, true)
        << Pad("ratio", 9, true) << '\n';
    // The rule spans the sum of all column widths, 135 characters.
    out << std::string(kTitle + kProgram + kCount + 3 * kNumber + 6 + 6 + 7 + 6 + 9, '-') << '\n';
    for (const Measure& measure : measures) {
        std::optional<Summary> baseline;
        bool first = true;
        for (const MeasureLine& line : measure.lines) {
            // The samples pointer of each line must be non-null.
            const Samples& s = *line.samples;
            const std::optional<Summary> summary = Summarise(s.values);
            std::string title;
            if (first) {
                title = measure.title + " [" + measure.unit + "]";
            }
            out << Pad(title, kTitle, false) << Pad(line.program, kProgram, false)
                << Pad(std::to_string(s.values.size()), kCount, true);
            if (summary) {
                out << Pad(Number(summary->min, measure.decimals), kNumber, true)
                    << Pad(Number(summary->median, measure.decimals), kNumber, true)
                    << Pad(Number(summary->max, measure.decimals), kNumber, true);
            } else {
                out << Pad("-", kNumber, true) << Pad("-", kNumber, true) << Pad("-", kNumber, true);
            }
            out << Pad(std::to_string(s.failures), 6, true)
                << Pad(std::to_string(s.modifiersLeftDown), 6, true)
                << Pad(std::to_string(s.notTaken), 7, true) << Pad(std::to_string(s.lost), 6, true);
            // The first line leaves the ratio column empty. A baseline median of 12 and a later
            // median of 18 print 1.50. A baseline with no values, or with a median of zero, gives
            // '-' on every later line.
            if (first) {
                baseline = summary;
            } else if (summary && baseline && baseline->median > 0) {
                out << Pad(Number(summary->median / baseline->median, 2), 9, true);
            } else {
                out << Pad("-", 9, true);
            }
            out << '\n';
            first = false;
        }
    }
}

} // namespace kv::bench
