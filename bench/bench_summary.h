#pragma once

#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <string>

// The figures of one run of a benchmark binary, for the summary that sets them side by side.
namespace cvu::bench {

// One benchmark's figures in this run: the time of one iteration and its counters (rates per second).
struct Result {
    double secondsPerIteration;
    std::map<std::string, double> counters;
};
// By benchmark name, "BM_Md5/64".
using Results = std::map<std::string, Result>;

// The counter of a benchmark that ran, or nothing when it was filtered out or failed.
inline std::optional<double> counter_of(Results const& results, std::string const& benchmark,
                                        std::string const& counter)
{
    auto const found = results.find(benchmark);
    if (found == results.end())
        return std::nullopt;
    auto const value = found->second.counters.find(counter);
    if (value == found->second.counters.end())
        return std::nullopt;
    return value->second;
}

inline std::optional<double> seconds_of(Results const& results, std::string const& benchmark)
{
    auto const found = results.find(benchmark);
    if (found == results.end())
        return std::nullopt;
    return found->second.secondsPerIteration;
}

// One line of the summary, printf-formatted.
template <typename... Values> void summary_line(char const* format, Values... values)
{
    char line[512];
    std::snprintf(line, sizeof line, format, values...);
    std::cout << "  " << line << '\n';
}

// Each benchmark binary defines it: the lines that set this run's figures side by side once every
// benchmark has run.
void print_summary(Results const& results);

} // namespace cvu::bench
