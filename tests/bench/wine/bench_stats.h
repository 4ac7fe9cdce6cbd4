#pragma once
// What the hotkey-to-text benchmark collects per program and measure, and the table it prints:
// min, median and max of every line and the ratio of each line's median to its measure's baseline.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kv::bench {

// The values of one program for one measure, and what went wrong on the way.
struct Samples {
    std::vector<double> values;
    int failures = 0; // presses whose text did not arrive (or arrived wrong), starts that never worked
    int modifiersLeftDown = 0; // presses after which a modifier was still down once the output had ended
    int notTaken = 0;          // presses the program did not take (its hotkey not claimed yet), pressed again
    int lost = 0; // presses at a start that the program took but answered with nothing, pressed again
};

struct Summary {
    double min = 0;
    double median = 0; // of an even count, the mean of the middle two
    double max = 0;
};

std::optional<Summary> Summarise(const std::vector<double>& values);

struct MeasureLine {
    std::string program;
    const Samples* samples;
};

struct Measure {
    std::string title;
    std::string unit;
    int decimals = 1;
    std::vector<MeasureLine> lines; // the first line is the baseline of the ratios
};

// Prints the measures as one table; each line after a measure's first carries the ratio of its median
// to the first line's median.
void PrintTable(std::ostream& out, const std::vector<Measure>& measures);

} // namespace kv::bench
